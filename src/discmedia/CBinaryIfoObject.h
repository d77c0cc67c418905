// The base of the information-table classes. As a concrete class it is a
// raw table: an owned copy of the table's bytes. Set parses (here: copies)
// the table and is false when its bytes do not hold what it claims; Get
// writes the stored form into out, whose room *size gives on entry (false
// when it is too small), and reports the written length in *size.
#pragma once

class CBinaryIfoObject {
public:
    CBinaryIfoObject() = default;
    virtual ~CBinaryIfoObject();
    CBinaryIfoObject(const CBinaryIfoObject&) = delete;
    CBinaryIfoObject& operator=(const CBinaryIfoObject&) = delete;

    virtual bool Set(const unsigned char* data, int size);
    virtual bool Get(unsigned char* out, int* size);
    virtual bool GetSize(int* size);

protected:
    // The room check of Get: true when out holds needed bytes (and reports
    // needed as the length).
    static bool HasRoom(unsigned char* out, int* size, int needed);
    // The written length rounded up to whole sectors, the rest zero-filled.
    static int PadToSector(unsigned char* out, int length);

private:
    unsigned char* m_data = nullptr;
    int m_size = 0;
};
