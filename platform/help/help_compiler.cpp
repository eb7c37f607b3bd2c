// SPDX-License-Identifier: MIT
#include "help_compiler.h"

#include "help_text.h"

#include "platform/utf8.h"

#include <algorithm>
#include <climits>
#include <map>

namespace platform::help {

// Compiles help source in one pass over its lines, collecting faults instead of stopping at the
// first. `panel` and `blockOpen` carry the state from line to line: a line opens a block through
// startBlock or extends the last one through continueBlock, and finishPanel checks a panel once
// the next begins or the text ends. Afterwards the panels are sorted, the required numbers looked
// up and the errors put in order. A single error is enough to empty the library.
CompileResult compileSource(std::string_view text, std::span<const std::uint32_t> required)
{
    CompileResult result;
    auto error = [&](int line, std::string message) { result.errors.push_back({line, std::move(message)}); };

    // A number is entered before its title is checked, so a panel without a title is not also
    // reported as missing from `required`.
    std::map<std::uint32_t, int> firstLine; // panel number -> line of its :panel
    Panel* panel = nullptr;                 // the panel being filled, if any
    // Keeps `panel` non-null after a faulty :panel line, so that the text below it is not reported
    // as outside a panel.
    Panel discarded;                        // takes the text of a panel in error
    int panelLine = 0;
    bool outsideReported = false;
    bool blockOpen = false;

    auto closeBlock = [&] { blockOpen = false; };
    auto finishPanel = [&] {
        closeBlock();
        // Headings do not count as text, so a panel holding only headings is reported at its
        // :panel line. A discarded panel has had its error already.
        if (panel != nullptr && panel != &discarded &&
            std::none_of(panel->body.begin(), panel->body.end(),
                         [](const Block& b) { return b.kind != Block::Kind::Heading; }))
            error(panelLine, "panel " + std::to_string(panel->number) + " has no text");
        panel = nullptr;
    };
    auto startBlock = [&](int lineNo, Block::Kind kind, std::string_view words) {
        closeBlock();
        if (panel == nullptr) {
            if (!outsideReported)
                error(lineNo, "text outside a panel (start one with \":panel NUMBER TITLE\")");
            outsideReported = true;
            return;
        }
        panel->body.push_back(Block{kind, std::string(words)});
        // A heading is complete on its own line; text after it starts a new paragraph.
        blockOpen = kind != Block::Kind::Heading;
    };
    auto continueBlock = [&](std::string_view words) {
        Block& block = panel->body.back();
        block.text += ' ';
        block.text += words;
    };

    Lines lines(text);
    std::string_view raw;
    bool ended = false;
    while (lines.next(raw, ended)) {
        const int lineNo = lines.number();
        if (!utf8::isValid(raw)) {
            error(lineNo, "the line is not valid UTF-8");
            continue;
        }
        if (hasControl(raw, true)) {
            error(lineNo, "the line holds a control character");
            continue;
        }
        // `line` and the views cut from it point into this copy, which lasts for one turn of the
        // loop, so whatever is kept must be copied into a string.
        std::string expanded(raw);
        std::replace(expanded.begin(), expanded.end(), '\t', ' ');
        const std::string_view line = expanded;

        // Skipped without closing the block: text lines above and below a comment still join into
        // one paragraph.
        if (line.starts_with('#'))
            continue;
        if (trim(line).empty()) {
            closeBlock();
            continue;
        }
        if (line.starts_with(':')) {
            // Without a space the whole line is the directive and `rest` is empty. For ":panel 16
            // File menu", `rest` is "16 File menu", which splits below into "16" and "File menu".
            const std::size_t space = line.find(' ');
            const std::string_view directive = line.substr(0, space);
            const std::string_view rest = space == std::string_view::npos ? std::string_view() : trim(line.substr(space));
            if (directive == ":panel") {
                finishPanel();
                outsideReported = false;
                panelLine = lineNo;
                // Set before the checks, so that each early `continue` leaves the following text
                // going to `discarded`.
                panel = &discarded;
                discarded = Panel{};
                const std::size_t gap = rest.find(' ');
                const std::string_view digits = rest.substr(0, gap);
                const std::string_view title = gap == std::string_view::npos ? std::string_view() : trim(rest.substr(gap));
                std::uint32_t number = 0;
                if (digits.empty()) {
                    error(lineNo, "\":panel\" needs a panel number and a title");
                    continue;
                }
                if (!parseNumber(digits, kMaxPanelNumber, false, number)) {
                    error(lineNo, "bad panel number \"" + std::string(digits) + "\" (1 to 65535)");
                    continue;
                }
                if (auto seen = firstLine.find(number); seen != firstLine.end()) {
                    error(lineNo, "panel " + std::to_string(number) + " is defined twice (first on line " +
                                      std::to_string(seen->second) + ")");
                    continue;
                }
                firstLine[number] = lineNo;
                if (title.empty()) {
                    error(lineNo, "panel " + std::to_string(number) + " has no title");
                    continue;
                }
                result.library.panels.push_back(Panel{number, std::string(title), {}});
                // Appending another panel may move this one, but that happens only after a later
                // :panel line has called finishPanel and let go of the pointer.
                panel = &result.library.panels.back();
            } else if (directive == ":heading") {
                if (rest.empty())
                    error(lineNo, "\":heading\" needs a text");
                else
                    startBlock(lineNo, Block::Kind::Heading, rest);
            } else {
                closeBlock();
                error(lineNo, "unknown directive \"" + std::string(directive) + "\"");
            }
            continue;
        }
        // A dash directly followed by other text, as in "-5", is ordinary text.
        if (line == "-" || line.starts_with("- ")) {
            const std::string_view words = trim(line.substr(1));
            if (words.empty())
                error(lineNo, "an empty list item");
            else
                startBlock(lineNo, Block::Kind::Item, words);
            continue;
        }
        const bool indented = line.starts_with(' ');
        std::string_view words = trim(line);
        // The backslash has kept the line from matching the markers above and is dropped here: "\#
        // note" gives "# note".
        if (words.starts_with('\\'))
            words = trim(words.substr(1));
        if (words.empty())
            continue;
        // An open paragraph takes any text line, an open item only an indented one. After "-
        // save", the line "  the file" makes the item "save the file", while "the file" unindented
        // starts a paragraph.
        if (blockOpen && panel != nullptr && !panel->body.empty() &&
            (panel->body.back().kind == Block::Kind::Paragraph || indented))
            continueBlock(words);
        else
            startBlock(lineNo, Block::Kind::Paragraph, words);
    }
    finishPanel();

    // Panels were appended in source order; the library keeps them by number.
    std::sort(result.library.panels.begin(), result.library.panels.end(),
              [](const Panel& a, const Panel& b) { return a.number < b.number; });
    if (firstLine.empty() && result.errors.empty())
        error(0, "the source holds no panels");
    for (std::uint32_t number : required)
        if (firstLine.find(number) == firstLine.end())
            error(0, "panel " + std::to_string(number) + " is missing: the program asks for it");
    // In line order; the faults of no one line come last.
    auto order = [](const Diagnostic& d) { return d.line == 0 ? INT_MAX : d.line; };
    // Needed because finishPanel reports a panel's first line after the faults found inside the
    // panel. Stability keeps faults of the same line in the order they were found.
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [&](const Diagnostic& a, const Diagnostic& b) { return order(a) < order(b); });
    if (!result.errors.empty())
        result.library = Library{};
    return result;
}

} // namespace platform::help
