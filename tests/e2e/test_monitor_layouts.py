"""Where the quick window goes on a screen of several monitors: the top centre of the primary
monitor, wherever that monitor sits on the screen. The layouts are RandR monitors set on the
Xvfb screen before the shell starts. Xvfb has one output, and GTK counts only monitors that
carry an output: the primary one gets it, the others are there for the window manager."""

import dataclasses
import unittest

import harness
from harness import loaded

QUICK_SIZE = (420, 76)


@dataclasses.dataclass(frozen=True)
class Monitor:
    name: str
    width: int
    height: int
    x: int
    y: int
    primary: bool = False

    def xrandr_geometry(self) -> str:
        # w/mmw x h/mmh + x + y, at 96 dpi.
        return (f"{self.width}/{round(self.width * 25.4 / 96)}x"
                f"{self.height}/{round(self.height * 25.4 / 96)}+{self.x}+{self.y}")


@dataclasses.dataclass(frozen=True)
class Layout:
    name: str
    screen: tuple[int, int]
    monitors: tuple[Monitor, ...]
    scale: int
    expected: tuple[int, int]  # the quick window's outer position, physical pixels


LAYOUTS = (
    Layout("one monitor", (1920, 1080), (), 1, (750, 40)),
    Layout("primary right of a secondary", (3200, 1080),
           (Monitor("left", 1280, 1024, 0, 0), Monitor("right", 1920, 1080, 1280, 0, True)),
           1, (1280 + 750, 40)),
    Layout("primary below a secondary", (1920, 2160),
           (Monitor("top", 1920, 1080, 0, 0), Monitor("bottom", 1920, 1080, 0, 1080, True)),
           1, (750, 1080 + 40)),
    # 3840 physical pixels at scale 2 are 1920 logical ones, starting at logical 1280:
    # x = 1280 + 750 = 2030 logical, y = 40 logical.
    Layout("scale 2, primary right of a secondary", (6400, 2160),
           (Monitor("left", 2560, 1440, 0, 0), Monitor("right", 3840, 2160, 2560, 0, True)),
           2, (2 * 2030, 2 * 40)),
)


class LayoutCase(harness.ShellTestCase):
    layout: Layout

    def prepare(self):
        for m in self.layout.monitors:
            self.x.run("xrandr", "--setmonitor", ("*" if m.primary else "") + m.name,
                       m.xrandr_geometry(), "screen" if m.primary else "none")

    def test_quick_window_at_the_top_centre_of_the_primary_monitor(self):
        layout = self.layout
        main = self.main_window()
        self.wait_for_report(loaded("/quick"))
        quick = self.quick_window(main)
        # The shell sees the layout as set: its primary monitor is the one marked so.
        primary = next((m for m in layout.monitors if m.primary), None)
        answer = self.run_js("return await harness.invoke('plugin:window|primary_monitor')")
        if primary is not None:
            self.assertEqual((answer["position"], answer["size"]),
                             ({"x": primary.x, "y": primary.y},
                              {"width": primary.width, "height": primary.height}))
        self.assertEqual(answer["scaleFactor"], layout.scale)

        self.require_quick_shown(quick)
        self.assertEqual(self.x.outer_geometry(quick).position, layout.expected)
        scale = layout.scale
        self.assertEqual(self.x.geometry(quick).size,
                         (QUICK_SIZE[0] * scale, QUICK_SIZE[1] * scale))


def _case(layout: Layout) -> type:
    name = "".join(p.capitalize() for p in
                   layout.name.replace(",", "").split()) + "Test"
    env = {"GDK_SCALE": str(layout.scale)} if layout.scale != 1 else {}
    return type(name, (LayoutCase,), {"layout": layout, "screen": layout.screen,
                                      "shell_env": env, "__doc__": layout.name})


for _layout in LAYOUTS:
    _cls = _case(_layout)
    globals()[_cls.__name__] = _cls
del _layout, _cls
del LayoutCase  # the base holds no layout: only the cases run

if __name__ == "__main__":
    unittest.main()
