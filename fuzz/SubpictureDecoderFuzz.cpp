// Decodes arbitrary bytes as one subpicture unit: every control sequence
// of its chain, then a button highlight over an area taken from the input
// and back to the full picture. Nothing may read or write outside the
// decoder, and the unit's copy past its length is never read: the same
// unit decoded by decoders whose memory held different bytes before gives
// the same frames; so does a decoder on the heap, which takes over the
// memory and the frame of the one deleted before it (the last input's).
#include "discmedia/CSubpictureDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

struct Run {
    CSubpictureDecoder* decoder;
};

// Two places for the decoders, kept for the whole run (a fresh mapping of
// this size for every input costs more than the decoding).
alignas(CSubpictureDecoder) unsigned char g_places[2][sizeof(CSubpictureDecoder)];

Run create(int place, const uint8_t* data, size_t size, bool pal, unsigned char fill) {
    std::memset(g_places[place], fill, sizeof(CSubpictureDecoder));
    const int length = static_cast<int>(size < 65536 ? size : 65536);
    return {::new (g_places[place]) CSubpictureDecoder(data, length, pal, 0)};
}

void destroy(Run run) { run.decoder->~CSubpictureDecoder(); }

bool sameFrame(CSubpictureDecoder& a, CSubpictureDecoder& b);

// The decoder on the heap, kept from one input to the next so that the
// next one is made in its memory.
CSubpictureDecoder* g_heap = nullptr;

bool sameFrame(CSubpictureDecoder& a, CSubpictureDecoder& b) {
    return a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.GetFrame(), b.GetFrame(), static_cast<size_t>(CSubpictureDecoder::WIDTH) * 4 * a.GetHeight()) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool pal = size == 0 || (data[size - 1] & 1) == 0;
    Run a = create(0, data, size, pal, 0x00);
    Run b = create(1, data, size, pal, 0xA5);
    delete g_heap;
    g_heap = new CSubpictureDecoder(data, static_cast<int>(size < 65536 ? size : 65536), pal, 0);
    Run c = {g_heap};
    // A unit may hold thousands of sequences, each rendering the frame:
    // the first few are what differs between inputs.
    for (int i = 0; i < 8; ++i) {
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        const int64_t time = a.decoder->GetNextEventTimestamp();
        if (time != b.decoder->GetNextEventTimestamp()) {
            std::abort();
        }
        const bool shown = a.decoder->ProceedToNextSubpic(&pixels, &width, &height);
        if (shown != b.decoder->ProceedToNextSubpic(&pixels, &width, &height) ||
            shown != c.decoder->ProceedToNextSubpic(&pixels, &width, &height)) {
            std::abort();
        }
        if (time < 0) {
            break;
        }
    }
    if (!sameFrame(*a.decoder, *b.decoder) || !sameFrame(*a.decoder, *c.decoder)) {
        std::abort();
    }
    if (size >= 8) {
        const uint8_t* t = data + size - 8;
        const int colours[4] = {t[0] & 15, t[0] >> 4, t[1] & 15, t[1] >> 4};
        const int contrasts[4] = {t[2] & 15, t[2] >> 4, t[3] & 15, t[3] >> 4};
        for (Run* r : {&a, &b, &c}) {
            r->decoder->SetHighlightColors(colours, contrasts);
            r->decoder->SetButtonArea(t[4] * 3, t[5] * 3, t[4] * 3 + t[6] * 2, t[5] * 3 + t[7] * 2);
        }
        if (!sameFrame(*a.decoder, *b.decoder) || !sameFrame(*a.decoder, *c.decoder)) {
            std::abort();
        }
        for (Run* r : {&a, &b, &c}) {
            r->decoder->DisplayFullSubpic();
        }
        if (!sameFrame(*a.decoder, *b.decoder) || !sameFrame(*a.decoder, *c.decoder)) {
            std::abort();
        }
    }
    destroy(a);
    destroy(b);
    return 0;
}
