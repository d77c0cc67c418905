// Parses arbitrary bytes as a video manager and as a title set information
// file; what parses is written back and parsed again. Nothing may read or
// write outside the input or the model's arrays.
#include "discmedia/CVTSI.h"
#include "discmedia/CVTSM.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) {
        return 0;
    }
    // A copy of exactly the input's length, so that any read past it is seen.
    std::vector<unsigned char> bytes(data, data + size);
    const int length = static_cast<int>(size);
    CVTSM vmg;
    if (vmg.Set(bytes.data(), length)) {
        int written = 0;
        if (vmg.GetSize(&written)) {
            std::vector<unsigned char> out(static_cast<size_t>(written));
            if (vmg.Get(out.data(), &written)) {
                CVTSM again;
                again.Set(out.data(), written);
            }
        }
    }
    CVTSI vts;
    if (vts.Set(bytes.data(), length)) {
        for (int i = 0; i < CVTSI::TABLE_COUNT; ++i) {
            CBinaryIfoObject* table = vts.GetTable(i);
            int written = 0;
            if (table == nullptr || !table->GetSize(&written)) {
                continue;
            }
            std::vector<unsigned char> out(static_cast<size_t>(written) + 1);
            table->Get(out.data(), &written);
        }
        if (vts.vtsPgcit != nullptr) {
            for (int p = 1; p <= vts.vtsPgcit->pgcCount; ++p) {
                const CPGCI* pgc = vts.vtsPgcit->GetPgc(p);
                for (int c = 1; c <= pgc->GetNumberOfCells(); ++c) {
                    _C_PBI cell;
                    _C_POSIT position;
                    pgc->GetCell(c, &cell, &position);
                }
            }
        }
    }
    return 0;
}
