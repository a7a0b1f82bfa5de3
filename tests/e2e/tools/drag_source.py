#!/usr/bin/env python3
"""Another program the user drags something out of, for the end-to-end tests: a GTK window
whose whole area is a drag source (GTK's own, speaking XDND to the window under the pointer)
offering either a list of addresses (text/uri-list, as a file manager offers its files) or
plain text (GTK's text targets, as a text editor offers a selection). It prints one JSON line on
stdout for what it goes through: {"event": "ready", "window": <X id>} once shown, "begin" when
a drag starts, "get" with the target the drop asked for, "end" when it is over, and "failed"
with GTK's reason when the drop was refused.

Usage: drag_source.py --uri URI [--uri URI...] | --text TEXT"""

import argparse
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402,F401 - GdkX11 for get_xid


def say(event: str, **fields) -> None:
    print(json.dumps({"event": event, **fields}), flush=True)


def main() -> int:
    parser = argparse.ArgumentParser()
    offer = parser.add_mutually_exclusive_group(required=True)
    offer.add_argument("--uri", action="append")
    offer.add_argument("--text")
    parser.add_argument("--title", default="Drag source")
    parser.add_argument("--all-actions", action="store_true")
    parser.add_argument("--also-text", action="store_true")
    args = parser.parse_args()

    window = Gtk.Window(title=args.title)
    window.set_default_size(200, 200)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    window.add(area)
    window.connect("destroy", Gtk.main_quit)

    targets = Gtk.TargetList.new([])
    if args.uri:
        targets.add_uri_targets(0)
        if args.also_text:
            targets.add_text_targets(1)
    else:
        targets.add_text_targets(0)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], (Gdk.DragAction.COPY | Gdk.DragAction.MOVE | Gdk.DragAction.LINK) if args.all_actions else Gdk.DragAction.COPY)
    area.drag_source_set_target_list(targets)

    def on_get(_widget, _context, data, _info, _time) -> None:
        say("get", target=data.get_target().name())
        if args.uri and _info == 1:
            data.set_text(args.uri[0], -1)
        elif args.uri:
            data.set_uris(args.uri)
        else:
            data.set_text(args.text, -1)
    area.connect("drag-data-get", on_get)
    area.connect("drag-begin", lambda *_: say("begin"))
    area.connect("drag-end", lambda *_: say("end"))

    def on_failed(_widget, _context, result) -> bool:
        say("failed", result=result.value_nick)
        return True  # no animation of the drag flying back
    area.connect("drag-failed", on_failed)

    def on_map(*_) -> bool:
        say("ready", window=window.get_window().get_xid())
        return False
    window.connect("map-event", on_map)
    window.show_all()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, Gtk.main_quit)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
