// The print job behind a printout's DC, where the toolkit's printing on
// GTK needs a hand.
#pragma once

class wxDC;

// GTK prints the pages of the chosen range that lie below the job's page
// count, and the toolkit's GTK printer sets that count to the number of
// pages in the range: "2-4" of four pages printed pages 2 and 3, "3-4"
// printed nothing and wrote no file. Once the toolkit has set its count,
// the job of this DC gets the document's page count back, so that GTK
// takes the range's pages from the whole document. A DC of no GTK print
// job (a preview, PostScript to a file) is left alone.
void wxPDFViewKeepPrintJobPageCount(wxDC* dc, int pageCount);
