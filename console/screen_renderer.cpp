// The console's output rendered for a VT terminal, for a console's own calls, or as a log.
#include "screen_renderer.h"

#include "cp437.h"

#include <algorithm>
#include <cstdint>

namespace mvx {
namespace {

using Screen = RendererOptions::Screen;

// PC colour order to the ANSI foreground codes: PC 1 is blue, ANSI 4 is.
constexpr int kAnsiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                     90, 94, 92, 96, 91, 95, 93, 97};

constexpr char kResetAttributes[] = "\x1b[0m";

std::string colourSequence(int colour) {
    if (colour < 0)
        return kResetAttributes;
    return "\x1b[" + std::to_string(kAnsiForeground[colour]) + "m";
}

} // namespace

ScreenRenderer::ScreenRenderer(const RendererOptions& options) : options_(options) {
    options_.columns = std::max(options_.columns, 2);
    options_.rows = std::max(options_.rows, 1);
    if (options_.screen == Screen::Vt)
        cells_.resize(static_cast<std::size_t>(options_.columns) *
                      static_cast<std::size_t>(options_.rows));
}

void ScreenRenderer::keepCell(char c) {
    if (cells_.empty())
        return;
    const auto at =
        static_cast<std::size_t>(row_ - 1) * static_cast<std::size_t>(options_.columns) +
        static_cast<std::size_t>(column_ - 1);
    cells_[at] = Cell{c, static_cast<std::int8_t>(colour_), true};
}

// A line end or a wrap on the bottom row scrolls the terminal by one row.
void ScreenRenderer::scrollCells() {
    if (cells_.empty())
        return;
    const auto width = static_cast<std::ptrdiff_t>(options_.columns);
    std::move(cells_.begin() + width, cells_.end(), cells_.begin());
    std::fill(cells_.end() - width, cells_.end(), Cell{});
}

void ScreenRenderer::appendGlyph(std::string& out, char c) const {
    const auto b = static_cast<std::uint8_t>(c);
    if (options_.utf8)
        cp437::appendUtf8(out, cp437::toUnicode(b));
    else
        out.push_back(b >= 0x20 && b < 0x7F ? c : '?'); // never a raw control byte
}

void ScreenRenderer::emitRow() {
    if (rowText_.compare(0, rowSent_.size(), rowSent_) == 0) {
        for (std::size_t i = rowSent_.size(); i < rowText_.size(); ++i)
            appendGlyph(pending_, rowText_[i]);
    } else {
        // Something already given was written over: give the row again.
        pending_.push_back('\r');
        for (char c : rowText_)
            appendGlyph(pending_, c);
    }
    rowSent_ = rowText_;
}

void ScreenRenderer::endRow() {
    emitRow();
    pending_ += log() ? options_.logLineEnd : std::string_view("\r\n");
    rowText_.clear();
    rowSent_.clear();
    redrawn_ = false;
}

void ScreenRenderer::advance() {
    if (row_ == options_.rows)
        scrollCells();
    inPlace_ = false;
    column_ = 1;
    row_ = std::min(row_ + 1, options_.rows);
}

void ScreenRenderer::clearScreen() {
    if (options_.screen == Screen::Vt) {
        pending_ += "\x1b[2J\x1b[H";
        std::fill(cells_.begin(), cells_.end(), Cell{});
    } else if (options_.screen == Screen::Plain && !rowText_.empty())
        endRow();
    redrawn_ = false;
    inPlace_ = false;
    column_ = 1;
    row_ = 1;
}

bool ScreenRenderer::setColour(int pcColour) {
    const int wanted = pcColour & 0x0F;
    if (options_.screen == Screen::Plain || wanted == colour_)
        return false;
    colour_ = wanted;
    if (options_.screen == Screen::Vt)
        pending_ += colourSequence(wanted);
    return true;
}

void ScreenRenderer::writeChars(std::string_view text) {
    const bool plain = options_.screen == Screen::Plain;
    for (char c : text) {
        if (column_ > options_.columns && inPlace_ && !log())
            continue; // the terminal would wrap it onto the next row, and scroll with each redraw
        if (column_ > options_.columns) {
            // The terminal wraps by itself when the next character comes.
            if (plain)
                endRow();
            advance();
        }
        if (plain) {
            const auto at = static_cast<std::size_t>(column_ - 1);
            if (rowText_.size() <= at)
                rowText_.resize(at + 1, ' ');
            rowText_[at] = c;
        } else {
            appendGlyph(pending_, c);
            keepCell(c);
        }
        ++column_;
    }
}

void ScreenRenderer::lineEnd() {
    if (options_.screen == Screen::Vt)
        pending_ += "\r\n";
    else if (options_.screen == Screen::Plain)
        endRow();
    advance();
}

bool ScreenRenderer::givesMoveAsText(int column, int row) const {
    column = std::clamp(column, 1, options_.columns);
    row = std::clamp(row, 1, options_.rows);
    return options_.screen == Screen::Text && row == row_ && column < column_ &&
           column_ <= options_.columns;
}

void ScreenRenderer::moveCursor(int column, int row) {
    column = std::clamp(column, 1, options_.columns);
    row = std::clamp(row, 1, options_.rows);
    inPlace_ = row == row_;
    if (givesMoveAsText(column, row))
        pending_.append(static_cast<std::size_t>(column_ - column), '\b');
    if (options_.screen == Screen::Vt) {
        // Relative rows, so that moves are right even before the first
        // clear, while the row where the program started is not known.
        if (row < row_)
            pending_ += "\x1b[" + std::to_string(row_ - row) + "A";
        else if (row > row_)
            pending_ += "\x1b[" + std::to_string(row - row_) + "B";
        pending_ += "\x1b[" + std::to_string(column) + "G";
    } else if (options_.screen == Screen::Plain && row != row_) {
        // A log cannot go back up: the row is finished where it stands.
        if (!rowText_.empty())
            endRow();
        redrawn_ = false;
    } else if (options_.screen == Screen::Plain && column < column_) {
        redrawn_ = true;
    }
    column_ = column;
    row_ = row;
}

void ScreenRenderer::startOwnLine() {
    if (log() && column_ != 1)
        lineEnd();
}

void ScreenRenderer::endLog() {
    if (log() && !rowText_.empty())
        endRow();
}

bool ScreenRenderer::hasOutput() const {
    return !pending_.empty() || (plain() && !log() && rowText_ != rowSent_);
}

std::string ScreenRenderer::take() {
    if (plain() && !log())
        emitRow();
    std::string out;
    out.swap(pending_);
    return out;
}

void ScreenRenderer::showRow() {
    if (plain() && !(log() && redrawn_))
        emitRow();
    inPlace_ = false;
}

void ScreenRenderer::resetColour() {
    if (options_.screen == Screen::Vt && colour_ != -1)
        pending_ += kResetAttributes;
    colour_ = -1;
}

void ScreenRenderer::redrawRow() {
    if (plain() && !log()) {
        pending_.push_back('\r');
        for (char c : rowText_)
            appendGlyph(pending_, c);
        rowSent_ = rowText_;
        return;
    }
    if (cells_.empty())
        return;
    const auto width = static_cast<std::size_t>(options_.columns);
    const auto first =
        cells_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row_ - 1) * width);
    const auto end = first + static_cast<std::ptrdiff_t>(width);
    const auto pastLastDrawn =
        std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first),
                     [](const Cell& cell) { return cell.drawn; })
            .base();
    // The pen and the line are the terminal's own at first, whatever the
    // shell left there.
    pending_ += "\r";
    pending_ += kResetAttributes;
    pending_ += "\x1b[K";
    int pen = -1;
    for (auto cell = first; cell != pastLastDrawn; ++cell) {
        if (cell->drawn && cell->colour != pen) {
            pen = cell->colour; // NOLINT(bugprone-signed-char-misuse): -1 or 0 to 15
            pending_ += colourSequence(pen);
        }
        appendGlyph(pending_, cell->drawn ? cell->glyph : ' ');
    }
    // Past a full row the terminal waits to wrap at its last column, as it
    // did when the row was first drawn.
    const int drawnTo = static_cast<int>(pastLastDrawn - first) + 1;
    if (column_ <= options_.columns && column_ != drawnTo)
        pending_ += "\x1b[" + std::to_string(column_) + "G";
    if (pen != colour_)
        pending_ += colourSequence(colour_);
}

} // namespace mvx
