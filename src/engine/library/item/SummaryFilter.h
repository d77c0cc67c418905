// The filter of an item's summary before the summary page shows it in a
// web view: only the tags a description needs (a, b, i, p, br, strong, ul,
// ol, li, table, tr, th, td) are kept, each without event handlers and
// without link targets other than http, https and mailto; every other tag
// is dropped and its text kept. Tags are read the way a browser's
// tokenizer reads a start tag, so that the filter and the web view agree
// on where each attribute and the tag itself end.
#pragma once

#include <string>

namespace YEX {

class SummaryFilter {
public:
    // The summary with only the kept markup. A tag still open at the end of
    // the text is dropped with everything after its "<".
    static std::string filter(const std::string& summary);
};

} // namespace YEX
