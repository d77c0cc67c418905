// The command disassembler: its lines for hand-assembled commands, and the
// commands of every corpus disc's information files against dvdunauthor's
// independent decompilation of the same files, after both are brought to
// one notation.
#include "support/DiscCorpus.h"

#include "discmedia/CDVDEmulator.h"
#include "discmedia/CVTSI.h"
#include "discmedia/CVTSM.h"
#include "discmedia/CVideoDVDBaseClass.h"
#include "discmedia/DVDCommandText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// The disassembler receives no length, so cmd must hold a whole command of eight bytes, and the
// buffer must have the size the interface names.
std::string disassemble(const std::vector<unsigned char>& cmd) {
    char text[DVD_COMMAND_TEXT_SIZE];
    CVideoDVDBaseClass::DisassembleInstruction(cmd.data(), text);
    return text;
}

// Both listings go through this, so indentation and line breaks cannot cause a difference. Words
// run together as well: "jump pgc tail;" becomes "jumppgctail;".
std::string withoutSpaces(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            out += c;
        }
    }
    return out;
}

// --- Our lines in dvdauthor's language ---------------------------------

const char* menuName(int id) {
    // The entries with a question mark are ids without a menu name. They keep the number visible
    // and make the comparison fail instead of passing for a real menu.
    static const char* const names[] = {"?0", "?1", "title", "root", "subtitle", "audio", "angle", "ptt"};
    return id >= 0 && id < 8 ? names[id] : "?";
}

// A system register's name: dvdauthor names the stream, angle and button
// registers.
std::string systemRegister(int n) {
    switch (n) {
    case 1: return "audio";
    case 2: return "subtitle";
    case 3: return "angle";
    case 8: return "button";
    // The remaining registers keep their number, so register 12 becomes s12.
    default: return "s" + std::to_string(n);
    }
}

std::string replaceAll(const std::string& text, const std::regex& pattern,
                       const std::function<std::string(const std::smatch&)>& by) {
    std::string out;
    // The matches are found in the original text, so a replacement is not searched again.
    auto begin = std::sregex_iterator(text.begin(), text.end(), pattern);
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        // Copies the stretch between the end of the previous match and this one; positions count
        // from the start of the whole text.
        out += text.substr(last, static_cast<size_t>(it->position()) - last);
        out += by(*it);
        last = static_cast<size_t>(it->position() + it->length());
    }
    // The rest after the last match. Without a match this is the whole text.
    return out + text.substr(last);
}

// Turns decimal digits into the notation used for stream numbers: "64" becomes "0x40". The text
// must start with a digit, as std::stoi throws otherwise.
std::string hex(const std::string& decimal) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", std::stoi(decimal));
    return text;
}

std::string linkStatement(const std::string& link) {
    std::smatch m;
    // The link is an optional tail of a set command, so an empty one adds no statement.
    if (link.empty()) {
        return "";
    }
    if (link == "LinkTailPGC") {
        return "jump pgc tail;";
    }
    if (link == "RSM") {
        return "resume;";
    }
    if (std::regex_match(link, m, std::regex("LinkPGCN (\\d+)"))) {
        return "jump pgc " + m.str(1) + ";";
    }
    if (std::regex_match(link, m, std::regex("LinkPTTN (\\d+)"))) {
        return "jump chapter " + m.str(1) + ";";
    }
    if (std::regex_match(link, m, std::regex("LinkPGN (\\d+)"))) {
        return "jump program " + m.str(1) + ";";
    }
    if (std::regex_match(link, m, std::regex("LinkCN (\\d+)"))) {
        return "jump cell " + m.str(1) + ";";
    }
    // A link without a translation stays readable in the output, where it shows up as a difference
    // between the listings.
    return "UNMAPPED(" + link + ");";
}

std::string operationStatements(const std::string& operation) {
    static const std::vector<std::pair<std::string, std::string>> operators = {
        {"Add", "+"}, {"Sub", "-"}, {"Mul", "*"}, {"Div", "/"}, {"Mod", "%"}, {"And", "and"}, {"Or", "or"}, {"Xor", "xor"}};
    std::smatch m;
    // The value may be a number or a register, and a link may follow: "Set g1 Mov 5 LinkPGN 7"
    // gives "g1 = 5;jump program 7;".
    if (std::regex_match(operation, m, std::regex("Set (\\S+) Mov (\\S+) ?(.*)"))) {
        return m.str(1) + " = " + m.str(2) + ";" + linkStatement(m.str(3));
    }
    if (std::regex_match(operation, m, std::regex("Set (\\S+) (\\w+) (\\S+) ?(.*)"))) {
        // An operator missing from the table, such as Swp, leaves this loop without a result and
        // ends as UNMAPPED at the bottom of the function.
        for (const auto& op : operators) {
            if (op.first == m.str(2)) {
                // The target is also the left operand: "Set g1 Add 5" becomes "g1 = g1 + 5;".
                return m.str(1) + " = " + m.str(1) + " " + op.second + " " + m.str(3) + ";" + linkStatement(m.str(4));
            }
        }
    }
    // One command can set several streams at once. The first group takes all the assignments
    // together, and the second takes the link after them.
    if (std::regex_match(operation, m, std::regex("SetSTN((?: \\w+ = \\S+)*) ?(.*)"))) {
        std::string out;
        // A named copy, because the iterator below refers to the string and the expression it was
        // given; temporaries would be gone after the first step.
        const std::string parts = m.str(1);
        const std::regex part("(ASTN|SPSTN|AGLN) = (\\S+)");
        for (auto it = std::sregex_iterator(parts.begin(), parts.end(), part); it != std::sregex_iterator(); ++it) {
            const std::string target = (*it)[1] == "ASTN" ? "audio" : ((*it)[1] == "SPSTN" ? "subtitle" : "angle");
            const std::string value = (*it)[2];
            // Numbers are written in hexadecimal here while register names pass unchanged: "SPSTN
            // = 64" becomes "subtitle = 0x40;".
            out += target + " = " + (std::isdigit(static_cast<unsigned char>(value[0])) ? hex(value) : value) + ";";
        }
        return out + linkStatement(m.str(2));
    }
    if (std::regex_match(operation, m, std::regex("SetHL_BTN (\\S+) ?(.*)"))) {
        std::string value = m.str(1);
        // Whole multiples of 1,024 get the suffix k, so 0x0800, already turned into 2048, becomes
        // "2k". Other numbers and registers stay as they are.
        if (std::isdigit(static_cast<unsigned char>(value[0])) && std::stoi(value) % 1024 == 0) {
            value = std::to_string(std::stoi(value) / 1024) + "k";
        }
        return "button = " + value + ";" + linkStatement(m.str(2));
    }
    if (std::regex_match(operation, m, std::regex("Jump(?:TT|VTS_TT) (\\d+)"))) {
        return "jump title " + m.str(1) + ";";
    }
    if (std::regex_match(operation, m, std::regex("JumpVTS_PTT TTN = (\\d+) PTT = (\\d+) *"))) {
        return "jump title " + m.str(1) + " chapter " + m.str(2) + ";";
    }
    if (std::regex_match(operation, m, std::regex("JumpSS VTSM VTS = (\\d+) Menu = (\\w+) *"))) {
        return "jump titleset " + m.str(1) + " menu entry " + m.str(2) + ";";
    }
    if (std::regex_match(operation, m, std::regex("CallSS VTSM Menu = (\\w+) CN = (\\d+) *"))) {
        return "call menu entry " + m.str(1) + " resume " + m.str(2) + ";";
    }
    if (std::regex_match(operation, m, std::regex("JumpSS PGCN = (\\d+) Domain = (\\d+) MenuId = (\\d+) *"))) {
        // The domain decides which field names the target: 0 needs none, 1 uses the menu kind, and
        // the others use the PGC number. Domain 1 with MenuId 2 gives "jump vmgm menu entry
        // title;".
        switch (std::stoi(m.str(2))) {
        case 0: return "jump fpc;";
        case 1: return std::string("jump vmgm menu entry ") + menuName(std::stoi(m.str(3))) + ";";
        default: return "jump vmgm menu " + m.str(1) + ";";
        }
    }
    if (std::regex_match(operation, m,
                         std::regex("CallSS PGCN = (\\d+) CN = (\\d+) Domain = (\\d+) MenuId = (\\d+) *"))) {
        // A call also carries the cell to resume at, and all three forms below end with it: PGCN
        // 2, CN 1, Domain 3 gives "call vmgm menu 2 resume 1;".
        const std::string resume = " resume " + m.str(2) + ";";
        switch (std::stoi(m.str(3))) {
        case 0: return "call fpc" + resume;
        case 1: return std::string("call vmgm menu entry ") + menuName(std::stoi(m.str(4))) + resume;
        default: return "call vmgm menu " + m.str(1) + resume;
        }
    }
    if (operation == "exit") {
        return "exit;";
    }
    if (std::regex_match(operation, m, std::regex("Goto (\\d+)"))) {
        // Labels are an l and the line number. The label lines themselves are left out of the
        // other listing, so only the jumps are compared.
        return "goto l" + m.str(1) + ";";
    }
    if (operation == "Break") {
        return "break;";
    }
    if (operation == "NOP") {
        // A command that does nothing yields no statement, so it leaves no trace in the joined
        // text.
        return "";
    }
    // What is left is either a link standing alone as a command or something without a
    // translation, which linkStatement marks.
    return linkStatement(operation);
}

// One of our lines as dvdauthor's statements.
std::string inDvdauthorNotation(const std::string& line) {
    // Registers and numbers are rewritten first, because the patterns that follow expect their
    // short forms. As an example, "if ( GPRM2 GE 0x0007 ) Set GPRM1 Add 0x0005 LinkPGN 7" ends as
    // "if (g2 ge 7) {g1 = g1 + 5;jump program 7;}".
    std::string text = replaceAll(line, std::regex("GPRM(\\d+)"), [](const std::smatch& m) { return "g" + m.str(1); });
    // The name in brackets follows with or without a space, as in "SPRM1(ASTN)" and "SPRM12
    // (CTY_CD)". The match takes a following space too, and one is put back so that the next word
    // stays separate.
    text = replaceAll(text, std::regex("SPRM(\\d+)(?: ?\\([^)]*\\))? ?"),
                      [](const std::smatch& m) { return systemRegister(std::stoi(m.str(1))) + " "; });
    text = replaceAll(text, std::regex("0x([0-9a-f]{4})"),
                      [](const std::smatch& m) { return std::to_string(std::stoi(m.str(1), nullptr, 16)); });
    // The patterns below expect single spaces, and the replacement above can leave two in a row or
    // one at the end.
    text = std::regex_replace(text, std::regex(" +"), " ");
    text = std::regex_replace(text, std::regex(" $"), "");
    std::smatch m;
    if (std::regex_match(text, m, std::regex("if \\( (\\S+) (\\S+) (\\S+) \\) (.*)"))) {
        static const std::vector<std::pair<std::string, std::string>> comparisons = {
            {"BC", "&"}, {"EQ", "=="}, {"!=", "!="}, {"GE", "ge"}, {"GT", "gt"}, {"LE", "le"}, {"LT", "lt"}};
        // An unknown comparison keeps its own name behind a question mark, which makes it stand
        // out as a difference.
        std::string op = "?" + m.str(2);
        for (const auto& c : comparisons) {
            if (c.first == m.str(2)) {
                op = c.second;
            }
        }
        return "if (" + m.str(1) + " " + op + " " + m.str(3) + ") {" + operationStatements(m.str(4)) + "}";
    }
    return operationStatements(text);
}

// --- The two listings of a disc ----------------------------------------

std::string readFile(const std::string& path) {
    // A file that cannot be opened gives an empty string, which ourListing takes as the end of the
    // title sets.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Our statements of one PGC: its pre-commands, the cell commands in the
// order of the cells that name them, its post-commands.
std::string ourPgc(const CPGCI& pgc, std::string* lines) {
    std::string out;
    // Each command goes two ways: its untranslated line into the log shown on failure, and its
    // translation into the text that is compared.
    const auto add = [&](const unsigned char* cmd) {
        char text[DVD_COMMAND_TEXT_SIZE];
        CVideoDVDBaseClass::DisassembleInstruction(cmd, text);
        *lines += std::string("  ") + text + "\n";
        out += inDvdauthorNotation(text);
    };
    for (int i = 0; i < pgc.preCommandCount; ++i) {
        add(pgc.preCommands[i]);
    }
    for (int c = 0; c < pgc.GetNumberOfCells(); ++c) {
        // The last category byte is the number of the cell's command, counted from 1, with 0 for
        // none. A number above the count is skipped, and a command named by two cells is listed
        // twice.
        const int n = pgc.cellPlayback[c].category[3];
        if (n >= 1 && n <= pgc.cellCommandCount) {
            add(pgc.cellCommands[n - 1]);
        }
    }
    for (int i = 0; i < pgc.postCommandCount; ++i) {
        add(pgc.postCommands[i]);
    }
    return withoutSpaces(out);
}

void addMenus(const CVTSM_PGCI_UTI* menus, std::vector<std::string>& pgcs, std::string* lines) {
    // A disc without such menus has a null table and adds nothing. Units count from 0 while GetPgc
    // counts from 1.
    for (int u = 0; menus != nullptr && u < menus->unitCount; ++u) {
        for (int p = 1; p <= menus->pgcit[u]->pgcCount; ++p) {
            pgcs.push_back(ourPgc(*menus->pgcit[u]->GetPgc(p), lines));
        }
    }
}

// In dvdunauthor's order: the first-play PGC, the video manager's menus,
// then per title set its menus and its titles.
std::vector<std::string> ourListing(const std::string& disc, std::string* lines) {
    std::vector<std::string> pgcs;
    // The bytes are declared before the object that reads them, so they outlive it.
    std::string vmgBytes = readFile(corpusVideoTs(disc) + "/VIDEO_TS.IFO");
    CVTSM vmg;
    EXPECT_TRUE(vmg.Set(reinterpret_cast<unsigned char*>(&vmgBytes[0]), static_cast<int>(vmgBytes.size())));
    if (vmg.firstPlayPgc != nullptr) {
        pgcs.push_back(ourPgc(*vmg.firstPlayPgc, lines));
    }
    addMenus(vmg.vmgmPgciUt, pgcs, lines);
    for (int n = 1; n < 100; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "/VTS_%02d_0.IFO", n);
        std::string bytes = readFile(corpusVideoTs(disc) + name);
        // Title sets are numbered without gaps from 01, so the first missing or empty file ends
        // the search.
        if (bytes.empty()) {
            break;
        }
        CVTSI vts;
        EXPECT_TRUE(vts.Set(reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<int>(bytes.size())));
        addMenus(vts.vtsmPgciUt, pgcs, lines);
        for (int p = 1; vts.vtsPgcit != nullptr && p <= vts.vtsPgcit->pgcCount; ++p) {
            pgcs.push_back(ourPgc(*vts.vtsPgcit->GetPgc(p), lines));
        }
    }
    return pgcs;
}

// dvdunauthor's statements per PGC (and first-play PGC) of its
// dvdauthor.xml, without labels, comments and the menus' button commands,
// which come from the pack files, not the information files.
std::vector<std::string> dvdunauthorListing(const std::string& disc, std::string* xml) {
    TempDir dir;
    // dvdunauthor writes dvdauthor.xml into the current directory, so it has to run inside the
    // temporary one.
    const CommandResult r = runShell("cd " + shellQuote(dir.path()) + " && dvdunauthor " +
                                     shellQuote(corpusVideoTs(disc)) + " >/dev/null 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    *xml = std::regex_replace(readFile(dir.file("dvdauthor.xml")), std::regex("<!--[^>]*-->"), "");
    std::vector<std::string> pgcs;
    std::istringstream in(*xml);
    bool inPgc = false;
    bool inButtons = false;
    std::string current;
    for (std::string line; std::getline(in, line);) {
        const std::string bare = withoutSpaces(line);
        // Only the start of the tag is compared, because attributes may follow it; the spaces are
        // already gone at this point.
        if (bare.rfind("<fpc", 0) == 0 || bare.rfind("<pgc", 0) == 0) {
            inPgc = true;
            current.clear();
        } else if (bare == "</fpc>" || bare == "</pgc>") {
            // A PGC without commands is added as an empty string, so both lists keep the same
            // positions.
            pgcs.push_back(current);
            inPgc = false;
        } else if (bare.rfind("<buttons", 0) == 0) {
            inButtons = true;
        } else if (bare == "</buttons>") {
            inButtons = false;
        } else if (inPgc && !inButtons && !bare.empty() && bare[0] != '<' &&
                   !std::regex_match(bare, std::regex("l\\d+:"))) {
            // Statements are joined without a separator, in the same form that ourPgc returns.
            current += bare;
        }
    }
    return pgcs;
}

} // namespace

TEST(CommandDisassembly, LinesOfEachCommandForm) {
    // Values can be followed through the bytes: 0x01, 0x02 at the end of LinkPGCN make 258, while
    // LinkCN takes 5 from 0x04, 0x05. In a register byte the top bit selects the system registers,
    // so 0x88 is SPRM8.
    const struct {
        std::vector<unsigned char> cmd;
        // Spaces at the end of a text are part of the expected line, as the comparison is exact.
        const char* text;
    } cases[] = {
        {{0x00, 0x00, 0, 0, 0, 0, 0, 0}, "NOP"},
        {{0x00, 0xA1, 0x00, 0x01, 0x00, 0x05, 0x00, 0x03}, "if ( GPRM1 EQ 0x0005 ) Goto 3"},
        {{0x00, 0x32, 0x00, 0x81, 0x00, 0x10, 0, 0}, "if ( SPRM1(ASTN) != GPRM16 ) Break"},
        {{0x00, 0x73, 0x00, 0x11, 0x00, 0x9C, 0, 0}, "if ( Invalid register LT Invalid register ) SetTmpPTL"},
        {{0x20, 0x01, 0, 0, 0, 0, 0, 0x10}, "RSM"},
        {{0x20, 0x01, 0, 0, 0, 0, 0, 0x0D}, "LinkTailPGC"},
        {{0x20, 0x04, 0, 0, 0, 0, 0x01, 0x02}, "LinkPGCN 258"},
        {{0x20, 0x07, 0, 0, 0, 0, 0x04, 0x05}, "LinkCN 5"},
        {{0x20, 0x09, 0, 0, 0, 0, 0x04, 0x05}, "Invalid Link"},
        {{0x30, 0x01, 0, 0, 0, 0, 0, 0}, "exit"},
        {{0x30, 0x52, 0, 0, 0, 0x03, 0x01, 0x8C}, "if ( GPRM1 GT SPRM12 (CTY_CD) ) JumpTT 3"},
        {{0x30, 0x05, 0x00, 0x03, 0, 0x02, 0, 0}, "JumpVTS_PTT TTN = 2 PTT = 3 "},
        // A title set's menu by its title set and kind; a call's menu is in
        // the current title set.
        {{0x30, 0x06, 0x00, 0x00, 0x02, 0x83, 0, 0}, "JumpSS VTSM VTS = 2 Menu = root "},
        {{0x30, 0x06, 0x00, 0x00, 0x01, 0x87, 0, 0}, "JumpSS VTSM VTS = 1 Menu = ptt "},
        {{0x30, 0x06, 0x00, 0x00, 0x01, 0x89, 0, 0}, "JumpSS VTSM VTS = 1 Menu = 9 "},
        {{0x30, 0x06, 0x00, 0x00, 0x00, 0x42, 0, 0}, "JumpSS PGCN = 0 Domain = 1 MenuId = 2 "},
        {{0x30, 0x08, 0x00, 0x00, 0x03, 0x85, 0, 0}, "CallSS VTSM Menu = audio CN = 3 "},
        {{0x30, 0x08, 0x00, 0x02, 0x01, 0xC0, 0, 0}, "CallSS PGCN = 2 CN = 1 Domain = 3 MenuId = 0 "},
        {{0x30, 0x04, 0, 0, 0, 0, 0, 0}, "Invalid Operation"},
        {{0x51, 0x00, 0x00, 0x81, 0xC0, 0x00, 0, 0}, "SetSTN ASTN = 1 SPSTN = 64"},
        {{0x41, 0x00, 0x00, 0x00, 0x00, 0x83, 0, 0}, "SetSTN AGLN = GPRM3"},
        {{0x56, 0x01, 0x00, 0x00, 0x08, 0x00, 0, 0x01}, "SetHL_BTN 0x0800 LinkTopC"},
        {{0x53, 0x00, 0x12, 0x34, 0x00, 0x05, 0, 0}, "SetGPRMMD GPRM5 = 0x1234"},
        {{0x55, 0x00, 0, 0, 0, 0, 0, 0}, "Invalid Operation"},
        {{0x71, 0x00, 0x00, 0x01, 0x00, 0x05, 0, 0}, "Set GPRM1 Mov 0x0005"},
        {{0x73, 0xC6, 0x02, 0x01, 0x00, 0x05, 0x00, 0x07}, "if ( GPRM2 GE 0x0007 ) Set GPRM1 Add 0x0005 LinkPGN 7"},
        {{0x62, 0x01, 0x00, 0x01, 0x00, 0x88, 0x00, 0x01}, "Set GPRM1 Swp SPRM8 (HL_BTNN)"},
        {{0x8B, 0x00, 0x00, 0x01, 0x00, 0x02, 0, 0}, "Set GPRM1 Xor GPRM2"},
        {{0x7C, 0x00, 0x00, 0x01, 0x00, 0x02, 0, 0}, "Set GPRM1 Invalid Operation 0x0002"},
        {{0xA0, 0x00, 0, 0, 0, 0, 0, 0}, "Invalid Operation"},
    };
    CDVDEmulator emulator;
    for (const auto& c : cases) {
        EXPECT_EQ(disassemble(c.cmd), c.text);
        char text[DVD_COMMAND_TEXT_SIZE];
        // The same command goes through the emulator object as well, which must write the same
        // line as the base class.
        emulator.DisassembleInstruction(c.cmd.data(), text);
        EXPECT_STREQ(text, c.text);
    }
    // The condition alone, as the emulator's evaluation writes it.
    char condition[DVD_COMMAND_TEXT_SIZE];
    // Refers to the second entry of the table by its position, so that entry must stay in place.
    // The text stops after the condition and leaves out the Goto.
    EXPECT_TRUE(emulator.EvaluateCompareBranchOption(cases[1].cmd.data(), condition) == false);
    EXPECT_STREQ(condition, "if ( GPRM1 EQ 0x0005 )");
}

TEST(CommandDisassembly, AgreesWithDvdunauthorOnEveryCorpusDisc) {
    for (const std::string& disc : corpusDiscs()) {
        SCOPED_TRACE(disc);
        std::string lines;
        std::string xml;
        const std::vector<std::string> ours = ourListing(disc, &lines);
        const std::vector<std::string> theirs = dvdunauthorListing(disc, &xml);
        // Comparing whole lists also catches a missing or extra PGC, not just a differing command.
        // The untranslated lines and the XML are printed so that a difference can be traced to its
        // source.
        EXPECT_EQ(ours, theirs) << "ours:\n" << lines << "dvdunauthor:\n" << xml;
    }
}
