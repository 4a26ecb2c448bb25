#pragma once

#include <QMargins>
#include <QWindow>

#include <chrono>
#include <cstdint>

namespace vellomar {

// The Motif window-manager hints (_MOTIF_WM_HINTS): which functions and decorations the window manager
// offers for a window. Qt derives them from its window flags and always adds resizing; a window of fixed
// size needs them exact.
struct MotifHints {
  static constexpr std::uint32_t kFunctions = 1, kDecorations = 2;
  static constexpr std::uint32_t kFunctionResize = 2, kFunctionMove = 4, kFunctionMinimize = 8,
                                 kFunctionMaximize = 16, kFunctionClose = 32;
  static constexpr std::uint32_t kDecorBorder = 2, kDecorResizeHandles = 4, kDecorTitle = 8, kDecorMenu = 16,
                                 kDecorMinimize = 32, kDecorMaximize = 64;

  std::uint32_t flags = kFunctions | kDecorations;
  std::uint32_t functions = 0;
  std::uint32_t decorations = 0;

  bool operator==(const MotifHints&) const = default;
};

// The hints of a window with a caption bar that can always be moved: resizing, resize handles and
// maximising only when sizeable; the window menu and the close box with the system menu; minimising and
// maximising only with their boxes.
MotifHints MotifHintsFor(bool sizeable, bool systemMenu, bool minimizeBox, bool maximizeBox);

// What the window manager says about the frame of a top-level window before it is mapped.
struct FrameForecast {
  enum class Source {
    kNotX11,           // another platform: nothing was asked
    kNoWindowManager,  // no window manager runs, so nothing will frame the window
    kWindowManager,    // the window manager answered with the frame extents
    kNoAnswer,         // a window manager runs but gave no extents in time
  };
  Source source = Source::kNotX11;
  // Left, top, right and bottom frame widths; known for kWindowManager, zero for kNoWindowManager.
  QMargins extents;
};

// On X11, for the created but still unmapped window: writes its Motif hints over Qt's, then asks the
// window manager for the frame extents it will give the window (_NET_REQUEST_FRAME_EXTENTS, answered in
// _NET_FRAME_EXTENTS) and waits up to timeout for the answer. Elsewhere returns kNotX11 at once.
FrameForecast PrepareForMapping(QWindow* window, const MotifHints& hints, std::chrono::milliseconds timeout);

}  // namespace vellomar
