// The remuxer of one title: opens a movie package, learns which cells to
// play (from the DVD navigation, or from a title number through the title
// chooser), builds the virtual MP4 of those cells and serves it by
// position. One selection per remuxer; a new selection takes a new one.
#pragma once

#include "discmedia/CInfoFile.h"
#include "discmedia/CMP4Parameters.h"
#include "discmedia/CNavigation.h"
#include "discmedia/CSelectVideo.h"
#include "discmedia/CSubpictureDecoder.h"
#include "discmedia/CZIPFile.h"

#include <cstdint>
#include <istream>
#include <memory>

class CVellToMP4 {
public:
    static constexpr int MAX_CELLS = 1000;
    static constexpr int AUDIO_STREAMS = 8;
    // The title count and current title after a selection by the navigation.
    static constexpr int UNKNOWN_TITLE = 0x0BADF00D;

    CVellToMP4() = default;
    ~CVellToMP4();
    CVellToMP4(const CVellToMP4&) = delete;
    CVellToMP4& operator=(const CVellToMP4&) = delete;

    // Open a package of our own on the stream or file; or borrow an open
    // one (false for null). False when the package cannot be opened.
    bool OpenVellFile(std::istream* stream);
    bool OpenVellFile(const char* path);
    bool OpenVellFile(CZIPFile* container);

    // Builds the virtual MP4 of what the navigation selected; with
    // useSelectedAudio false the first audio track is stream 0's.
    bool PlayThisItem(CSelectVideo* navigation, bool useSelectedAudio);
    // Takes the cells of a title (0: the main title) with that angle from
    // the package's tables; SetParameter must follow.
    bool ConvertTitle(int title, int angle);
    // Builds the virtual MP4 of the cells taken. False when the index
    // cannot be read or the movie is refused (GetError says why).
    bool SetParameter(int preferredAudio, int value, int stillTime);

    // The bytes of the virtual file from position on: the count placed, 0
    // at the end, -1 on a failure (GetError).
    int Read(unsigned char* buffer, unsigned position, int length);
    uint32_t GetFileLen() const;
    void GetHeaderSizes(int& ftypAndUuid, int& moov, int& endOfMoov, int& free);
    CSubpictureDecoder* GetSubpictureAfterTime(int stream, unsigned ms);

    bool Is169() const { return m_is169; }
    int GetNumberOfAudioStreams() const { return m_audioCount; }
    bool GetAudioInformation(int index, int* language, int* extension) const;
    int GetTitleCount() const { return m_titleCount; }
    int GetCurrentTitle() const { return m_currentTitle; }
    // The index name of the last SetParameter ("AV_TS\VTS_01_1.ASI").
    const char* GetIndexName() const { return m_indexName; }
    // Why the last call failed (that of the movie's build for a refused
    // movie, which every read then fails with); "" after a success.
    const char* GetError() const;
    const CInfoFile& GetInfoFile() const { return m_info; }

private:
    void CloseContainer();
    void BeginCall();

    bool m_titleDomain = true;
    CZIPFile* m_container = nullptr;
    bool m_borrowed = false;
    CInfoFile m_info;
    bool m_is169 = false;
    int m_audioCount = 0;
    _AudioLanguage m_audio[AUDIO_STREAMS] = {};
    _CellIdentifier m_cells[MAX_CELLS] = {};
    int m_cellCount = 0;
    int m_titleSet = 0;
    int m_titleCount = 0;
    int m_currentTitle = 0;
    char m_indexName[64] = {};
    char m_error[256] = {};
};
