// The index of navigation packs that a package may carry in
// "AV_TS\NavInfo.ifn": per menu and title domain the packs in a compact
// form (runs of bytes and gaps), keyed by sector, rebuilt on request into
// 2048-byte packs. Little-endian. Look-ups answer -1 for anything the
// index does not hold, damaged parts included, and then leave the pack
// buffer untouched.
#pragma once

#include <cstdint>

class CVirtualFileSystem;

class NavigationInfo {
public:
    static const int PACK_SIZE = 2048;
    // Where the PCI packet header lies in a navigation pack, and where the
    // rebuilt data starts.
    static const int PCI_HEADER_OFFSET = 38;
    static const int DATA_OFFSET = 44;

    NavigationInfo();
    ~NavigationInfo();
    NavigationInfo(const NavigationInfo&) = delete;
    NavigationInfo& operator=(const NavigationInfo&) = delete;

    // Reads the opened index entry whole; false when it cannot be.
    bool LoadNavigationInfo(CVirtualFileSystem* file);
    bool LoadNavigationInfo(const char* path);

    // The record number of the domain's pack at sector, after rebuilding it.
    int GetNavPackLBA(int vts, bool menu, int sector, unsigned char* pack);
    // Rebuilds record index of the domain; index, or -1.
    int GetNavPackIndex(int vts, bool menu, int index, unsigned char* pack);
    // Rebuilds record index of the table at offset table; index, or -1.
    int GetInternalNavPack(int table, int index, unsigned char* pack);
    // The number of records of the domain; -1 without a table.
    int GetRecordCount(int vts, bool menu);

private:
    int32_t ReadI32(int64_t offset) const;
    int TableOf(int vts, bool menu) const;
    int RecordCount(int table) const;
    int64_t RecordSector(int table, int index) const;
    bool Rebuild(int table, int index, unsigned char* pack) const;
    void Free();

    unsigned char m_pciHeader[6];
    int m_length = 0;
    unsigned char* m_data = nullptr;
    const unsigned char* m_loaded = nullptr;
};
