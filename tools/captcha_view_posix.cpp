/*
 * Draws a decoded picture in a POSIX terminal with chafa. The terminal is identified from the
 * environment, which selects kitty graphics, sixels or block-character cells and, for cells, the
 * richest colour mode its sequences allow. The canvas size follows from the picture's shape and
 * the terminal size read by ioctl, capped at 60 by 15 cells. Each chafa object is held in a
 * unique_ptr with its unref function, so all are released when drawForTerminal returns.
 */
#include "tools/captcha_view.h"

#include <chafa.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <climits>
#include <memory>

// The process environment is handed to chafa's terminal detection, which reads TERM and related
// variables from it.
extern char** environ;

namespace tovrel {

namespace {

// The drawing's largest size in cells, when the terminal has room.
constexpr int kMaxColumns = 60;
constexpr int kMaxRows = 15;

// Turns a chafa unref function into a unique_ptr deleter, so each object is released on every path
// out of drawForTerminal.
template <auto release>
struct Releaser {
    template <typename T>
    void operator()(T* p) const {
        release(p);
    }
};
using TermInfo = std::unique_ptr<ChafaTermInfo, Releaser<chafa_term_info_unref>>;
using CanvasConfig = std::unique_ptr<ChafaCanvasConfig, Releaser<chafa_canvas_config_unref>>;
using SymbolMap = std::unique_ptr<ChafaSymbolMap, Releaser<chafa_symbol_map_unref>>;
using Canvas = std::unique_ptr<ChafaCanvas, Releaser<chafa_canvas_unref>>;

// Pixel graphics where the terminal has them, else character cells.
ChafaPixelMode pixelModeFor(const ChafaTermInfo* info) {
    // Kitty graphics are checked before sixels, so a terminal that offers both gets kitty.
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        return CHAFA_PIXEL_MODE_KITTY;
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) return CHAFA_PIXEL_MODE_SIXELS;
    return CHAFA_PIXEL_MODE_SYMBOLS;
}

// The most colours the terminal's sequences can set.
ChafaCanvasMode canvasModeFor(const ChafaTermInfo* info) {
    // Checked from the most colours down; a terminal with none of these sequences falls back to
    // swapping foreground and background.
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT))
        return CHAFA_CANVAS_MODE_TRUECOLOR;
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256))
        return CHAFA_CANVAS_MODE_INDEXED_240;
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16))
        return CHAFA_CANVAS_MODE_INDEXED_16;
    return CHAFA_CANVAS_MODE_FGBG_BGFG;
}

// Sets the canvas's size in cells: the picture's shape within the room the
// terminal leaves, counting cells as the terminal's pixels when it tells them.
void setGeometry(ChafaCanvasConfig* config, const Picture& picture, const TerminalSize& size) {
    int cellWidth = 0;
    int cellHeight = 0;
    // Cell size in pixels comes from dividing the terminal's pixel size by its cell counts, for
    // example 800x480 pixels over 80x24 cells gives 10x20.
    if (size.pixelWidth > 0 && size.pixelHeight > 0 && size.columns > 0 && size.rows > 0) {
        cellWidth = size.pixelWidth / size.columns;
        cellHeight = size.pixelHeight / size.rows;
    }
    // When the terminal reports no pixel size, or the division yields zero, 10x20 is assumed.
    if (cellWidth <= 0 || cellHeight <= 0) {
        cellWidth = 10;
        cellHeight = 20;
    }
    chafa_canvas_config_set_cell_geometry(config, cellWidth, cellHeight);
    // A little room is left beside and below it, but never more than the
    // terminal has.
    int columns = std::min(std::clamp(size.columns - 1, 8, kMaxColumns), std::max(size.columns, 1));
    // Examples: 80 columns give clamp(79,8,60)=60, and 5 columns give 8, cut to 5 by the min. 24
    // rows give clamp(20,2,15)=15, and 3 rows give 2.
    int rows = std::min(std::clamp(size.rows - 4, 2, kMaxRows), std::max(size.rows, 1));
    // Fits the picture into the columns and rows just chosen, keeping its aspect ratio under the
    // given cell shape. TRUE lets it grow to fill the room, and FALSE forbids stretching.
    chafa_calc_canvas_geometry(picture.width, picture.height, &columns, &rows,
                               static_cast<gfloat>(cellWidth) / static_cast<gfloat>(cellHeight),
                               TRUE, FALSE);
    // Guards against a zero dimension coming back for an extremely narrow or flat picture.
    chafa_canvas_config_set_geometry(config, std::max(columns, 1), std::max(rows, 1));
}

}  // namespace

bool drawsInline() {
    return true;
}

TerminalSize terminalSize(int fd) {
    TerminalSize size;
    winsize window{};
    // If ioctl fails or reports zero cells, the defaults of 80x24 with unknown pixels stay.
    if (ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
        size.pixelWidth = window.ws_xpixel;
        size.pixelHeight = window.ws_ypixel;
    }
    return size;
}

std::string drawForTerminal(const Picture& picture, const TerminalSize& size) {
    // A picture with no pixels yields an empty string, without the line end.
    if (picture.width <= 0 || picture.height <= 0) return {};
    const TermInfo info(chafa_term_db_detect(chafa_term_db_get_default(), environ));
    const CanvasConfig config(chafa_canvas_config_new());
    const ChafaPixelMode pixelMode = pixelModeFor(info.get());
    chafa_canvas_config_set_pixel_mode(config.get(), pixelMode);
    // Pixel modes are drawn in truecolor, and only cell drawing depends on the terminal's colour
    // sequences.
    chafa_canvas_config_set_canvas_mode(config.get(), pixelMode == CHAFA_PIXEL_MODE_SYMBOLS
                                                          ? canvasModeFor(info.get())
                                                          : CHAFA_CANVAS_MODE_TRUECOLOR);
    const SymbolMap symbols(chafa_symbol_map_new());
    chafa_symbol_map_add_by_tags(
        symbols.get(),
        static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
    chafa_canvas_config_set_symbol_map(config.get(), symbols.get());
    setGeometry(config.get(), picture, size);

    const Canvas canvas(chafa_canvas_new(config.get()));
    // The row stride is width*4 because rgba packs four bytes per pixel with no padding.
    chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED, picture.rgba.data(),
                                 picture.width, picture.height, picture.width * 4);
    // The printed GString is copied into out and then freed, with TRUE freeing its character data
    // too.
    GString* printed = chafa_canvas_print(canvas.get(), info.get());
    std::string out(printed->str, printed->len);
    g_string_free(printed, TRUE);
    // Back to the terminal's own colours before the prompt.
    if (pixelMode == CHAFA_PIXEL_MODE_SYMBOLS) {
        // The buffer is sized for the longest sequence chafa emits, and the returned end pointer
        // gives the length to append.
        gchar reset[CHAFA_TERM_SEQ_LENGTH_MAX] = {};
        const gchar* end = chafa_term_info_emit_reset_attributes(info.get(), reset);
        out.append(reset, static_cast<std::size_t>(end - reset));
    }
    out += "\n";
    return out;
}

}  // namespace tovrel
