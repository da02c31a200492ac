#!/usr/bin/env python3
"""Builds the client's own theme, "lumen", as a ".lumentheme" archive.

    make_theme.py OUT_ARCHIVE

The archive is a zip file with one top folder, "lumen/", holding a skin description
("<skin>.ctd", JSON) for the "master" skin and for every skin the screens and the built-in
dialogs draw with, and the images the skins name, each at single and double ("@2x")
resolution. The skins are the tables below; the images are drawn here. Colours are the theme's
colour strings: "RRGGBB" or "RRGGBBAA" in hexadecimal.

The output is the same bytes on every run (entries sorted, fixed time stamps), written through a
temporary file and renamed into place only when complete. Any failure exits with status 1.
"""

import io
import json
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sample"))
from make_assets import Canvas, write_if_changed  # noqa: E402  the project's PNG writer
from palette import ACCENT, DIM_INK, INK, PANEL, WARNING  # noqa: E402

TOP_FOLDER = "lumen"
ZIP_TIME = (1980, 1, 1, 0, 0, 0)

# The palette as the master skin's colour names, and as RGBA for drawing.
SHORTCUTS = {"ink": INK, "dimink": DIM_INK, "accent": ACCENT, "warning": WARNING}


def rgba(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4)) + (255,)


# --- images ---------------------------------------------------------------------------------
# Each image is drawn by a function of the canvas scale (1 or 2), so both resolutions come from
# one drawing.

def framed(width, height, fill, edge):
    def draw(scale):
        canvas = Canvas(width * scale, height * scale)
        canvas.fill(0, 0, width * scale, height * scale, rgba(edge))
        canvas.fill(scale, scale, (width - 2) * scale, (height - 2) * scale, rgba(fill))
        return canvas
    return draw


def bar(width, height, fill, line):
    def draw(scale):
        canvas = Canvas(width * scale, height * scale)
        canvas.fill(0, 0, width * scale, height * scale, rgba(fill))
        canvas.fill(0, 0, width * scale, scale, rgba(line))
        return canvas
    return draw


# The tabs' pictures, each an 8 by 8 grid of 2-point cells drawn in ink ("#"): what the tab's page
# holds, so that no two tabs of a bar look alike.
GLYPHS = {
    "home": ("...##...", "..####..", ".######.", "########", ".#....#.", ".#.##.#.", ".#.##.#.", ".######."),
    "player": ("...##...", "..####..", "..####..", "...##...", ".######.", "########", "########", "########"),
    "friends": (".#...#..", "###.###.", ".#...#..", "........", "###.###.", "###.###.", "###.###.", "........"),
    "scores": ("........", "...##...", "...##...", "...##.##", "##.##.##", "##.##.##", "##.##.##", "########"),
    "star": ("...##...", "...##...", "########", ".######.", "..####..", ".##..##.", ".#....#.", "........"),
    "flag": ("##......", "######..", "#######.", "######..", "##......", "##......", "##......", "##......"),
    "gift": (".##..##.", "...##...", "########", "#..##..#", "########", "#..##..#", "#..##..#", "########"),
    "smile": (".######.", "#......#", "#.#..#.#", "#......#", "#.#..#.#", "#..##..#", "#......#", ".######."),
    "letter": ("########", "##....##", "#.#..#.#", "#..##..#", "#......#", "#......#", "########", "........"),
    "gem": ("..####..", ".#....#.", "########", ".#....#.", "..#..#..", "...##...", "........", "........"),
    "coin": ("..####..", ".#....#.", "#..##..#", "#.#....#", "#..##..#", "#....#.#", ".#.##.#.", "..####.."),
    "search": (".####...", "#....#..", "#....#..", "#....#..", ".####...", "....##..", ".....##.", "......##"),
    "f": ("....###.", "...#....", "...#....", ".#####..", "...#....", "...#....", "...#....", "...#...."),
    "t": ("..#.....", "..#.....", "######..", "..#.....", "..#.....", "..#.....", "..#...#.", "...###.."),
    "gear": ("...##...", ".##..##.", ".#....#.", "#..##..#", "#..##..#", ".#....#.", ".##..##.", "...##..."),
    "swap": (".....#..", "########", ".....#..", "........", "..#.....", "########", "..#.....", "........"),
}
GLYPH_CELL = 2


def draw_glyph(canvas, glyph, width, height, scale, down=0):
    """The glyph in ink in the middle of a width by height picture (down points lower)."""
    left = (width - len(glyph[0]) * GLYPH_CELL) // 2
    top = down + (height - len(glyph) * GLYPH_CELL) // 2
    cell = GLYPH_CELL * scale
    for row, line in enumerate(glyph):
        for column, mark in enumerate(line):
            if mark == "#":
                canvas.fill((left + column * GLYPH_CELL) * scale, (top + row * GLYPH_CELL) * scale, cell, cell,
                            rgba(INK))


def tab_icon(fill, glyph, width, height, badge_room=(0, 0)):
    """A box with the tab's glyph in its middle: the icon of a tab. badge_room (width, height) is
    left clear above the box and right of it, where the tab's badge goes (its top right corner)."""
    room_x, room_y = badge_room

    def draw(scale):
        canvas = Canvas((width + room_x) * scale, (height + room_y) * scale)
        canvas.fill(3 * scale, (room_y + 3) * scale, (width - 6) * scale, (height - 6) * scale, rgba(fill))
        draw_glyph(canvas, GLYPHS[glyph], width, height, scale, room_y)
        return canvas
    return draw


def nav_button(mark):
    """A 60 x 36 button of the navigation bar with a mark drawn in ink: "back" an arrow head
    pointing left, "close" a cross."""
    def draw(scale):
        canvas = framed(60, 36, ACCENT, INK)(scale)
        for step in range(10):
            if mark == "back":
                spots = [(24 + abs(step - 5) * 2 - 2, 8 + step * 2)]
            else:
                spots = [(20 + step * 2, 8 + step * 2), (38 - step * 2, 8 + step * 2)]
            for x, y in spots:
                canvas.fill(x * scale, y * scale, 2 * scale, 2 * scale, rgba(INK))
        return canvas
    return draw


def toggle(on):
    """A 60 x 26 switch: its track in the accent colour with the knob at the right when on, dark
    with the knob at the left when off."""
    def draw(scale):
        canvas = framed(60, 26, ACCENT if on else PANEL, INK if on else DIM_INK)(scale)
        canvas.fill((35 if on else 3) * scale, 3 * scale, 22 * scale, 20 * scale, rgba(INK if on else DIM_INK))
        return canvas
    return draw


def disc(size, fill, cross=False):
    """A disc; with cross, an ink cross on it (a close button)."""
    def draw(scale):
        canvas = Canvas(size * scale, size * scale)
        radius = size * scale / 2
        for y in range(size * scale):
            for x in range(size * scale):
                if (x + 0.5 - radius) ** 2 + (y + 0.5 - radius) ** 2 <= radius ** 2:
                    canvas.fill(x, y, 1, 1, rgba(fill))
        if cross:
            for step in range(size // 2):
                for x in (size // 4 + step, size - size // 4 - 2 - step):
                    canvas.fill(x * scale, (size // 4 + step) * scale, 2 * scale, scale, rgba(INK))
        return canvas
    return draw


# The tablet's side bars: the tablet controller places them by these sizes in landscape, where the
# full bar reaches from the screen's top to its bottom.
PAD_BAR_WIDTH, PAD_BAR_HEIGHT, PAD_BASIC_BAR_HEIGHT = 92, 768, 353
# The tablet's tabs reach the bar's right edge, where their popovers point.
PAD_TAB_LEFT, PAD_TAB_WIDTH, PAD_TAB_HEIGHT = 20, 72, 44
# A tab's badge lies in the tab's top right corner. The phone's 30-point tab icons have room for it
# there, so that it stands at the icon's corner, clear of its glyph; the tablet's are wide enough.
BADGE_SIZE = 20
PHONE_TAB_ICON = 30
PHONE_BADGE_ROOM = (14, 10)

IMAGES = {
    "images/global_components/background.png": bar(320, 480, PANEL, PANEL),
    "images/global_components/dialog.png": framed(280, 180, PANEL, ACCENT),
    "images/global_components/popup.png": framed(280, 60, PANEL, ACCENT),
    "images/global_components/button.png": framed(120, 36, ACCENT, INK),
    "images/global_components/button_down.png": framed(120, 36, PANEL, ACCENT),
    "images/global_components/badge.png": disc(BADGE_SIZE, WARNING),
    "images/global_components/row.png": bar(320, 44, PANEL, DIM_INK),
    "images/global_components/back_bar.png": bar(320, 36, ACCENT, INK),
    "images/global_components/switch_on.png": toggle(True),
    "images/global_components/switch_off.png": toggle(False),
    "images/global_components/text_field.png": framed(200, 30, INK, DIM_INK),
    "images/global_components/picture.png": framed(40, 40, DIM_INK, INK),
    "images/global_components/online.png": disc(10, ACCENT),
    "images/global_components/offline.png": disc(10, DIM_INK),
    "images/nav/bar_portrait.png": bar(320, 160, PANEL, ACCENT),
    "images/nav/bar_landscape.png": bar(160, 320, PANEL, ACCENT),
    "images/nav/bar_pad.png": bar(PAD_BAR_WIDTH, PAD_BAR_HEIGHT, PANEL, ACCENT),
    "images/nav/bar_pad_basic.png": bar(PAD_BAR_WIDTH, PAD_BASIC_BAR_HEIGHT, PANEL, ACCENT),
    "images/nav/back.png": nav_button("back"),
    "images/nav/close.png": nav_button("close"),
    "images/splash/phone_portrait.png": framed(320, 480, PANEL, ACCENT),
    "images/splash/phone_landscape.png": framed(480, 320, PANEL, ACCENT),
    "images/splash/pad_portrait.png": framed(768, 1024, PANEL, ACCENT),
    "images/splash/pad_landscape.png": framed(1024, 768, PANEL, ACCENT),
    "images/twitter/close.png": disc(20, WARNING, cross=True),
}
TAB_GLYPHS = {"profiletab": "home", "leaderboardtab": "scores", "achievementstab": "star", "challengestab": "flag",
              "giftingtab": "gift", "splashtab": "smile"}
for tab, glyph in TAB_GLYPHS.items():
    IMAGES["images/nav/%s.png" % tab] = tab_icon(DIM_INK, glyph, PHONE_TAB_ICON, PHONE_TAB_ICON, PHONE_BADGE_ROOM)
    IMAGES["images/nav/%s_down.png" % tab] = tab_icon(ACCENT, glyph, PHONE_TAB_ICON, PHONE_TAB_ICON,
                                                      PHONE_BADGE_ROOM)
    IMAGES["images/nav/pad_%s.png" % tab] = tab_icon(DIM_INK, glyph, PAD_TAB_WIDTH, PAD_TAB_HEIGHT)
    IMAGES["images/nav/pad_%s_down.png" % tab] = tab_icon(ACCENT, glyph, PAD_TAB_WIDTH, PAD_TAB_HEIGHT)


# The pull-in overlay's tabs: for every edge and tab base name a plain tab, the one to press to
# pull the strip in ("_expand", an arrow pointing into the screen) and the one to push it back
# ("_contract", an arrow pointing out). A tab lies along its edge: 55 x 25 points on the top and
# bottom edges, 25 x 55 on the sides.
PULL_TAB_EDGES = ("bottom", "right", "top", "left")
PULL_TAB_GLYPHS = {"profile": "player", "leaderboards": "scores", "achievements": "star", "challenges": "flag",
                   "news": "letter", "gifting": "gift", "virtualgoods": "gem", "virtualcurrencies": "coin",
                   "find_friends": "search", "facebook": "f", "twitter": "t", "settings": "gear",
                   "switch_user": "swap", "friends": "friends"}
PULL_TAB_BASES = tuple(PULL_TAB_GLYPHS)
# The tabs lie in a row along the strip, the first 10 points from its end, 6 apart; the row of
# the overlay's own strip, its four tabs and its back button, fits the strip whole.
PULL_STRIP_LENGTH = 320
PULL_TAB_MARGIN, PULL_TAB_GAP, PULL_TAB_MOST = 10, 6, 5
PULL_TAB_LENGTH = (PULL_STRIP_LENGTH - 2 * PULL_TAB_MARGIN - (PULL_TAB_MOST - 1) * PULL_TAB_GAP) // PULL_TAB_MOST
PULL_TAB_DEPTH = 25
# Where "into the screen" points from each edge, as a step in x and y.
INWARD = {"bottom": (0, -1), "right": (-1, 0), "top": (0, 1), "left": (1, 0)}


def pull_tab(edge, base, arrow):
    """A tab of the edge with its base's glyph; arrow is None, "expand" (pointing inward) or
    "contract" (outward), which the arrow shows instead."""
    across = edge in ("bottom", "top")
    width, height = (PULL_TAB_LENGTH, PULL_TAB_DEPTH) if across else (PULL_TAB_DEPTH, PULL_TAB_LENGTH)

    def draw(scale):
        canvas = framed(width, height, PANEL, ACCENT if arrow else DIM_INK)(scale)
        if not arrow:
            draw_glyph(canvas, GLYPHS[PULL_TAB_GLYPHS[base]], width, height, scale)
            return canvas
        dx, dy = INWARD[edge]
        if arrow == "contract":
            dx, dy = -dx, -dy
        # A chevron of five 2-point spots on each arm, its point towards (dx, dy).
        for step in range(5):
            back = 4 - step
            for side in (-1, 1):
                x = width // 2 + dx * (step * 2 - 4) + (dy != 0) * side * back * 2 - 1
                y = height // 2 + dy * (step * 2 - 4) + (dx != 0) * side * back * 2 - 1
                canvas.fill(x * scale, y * scale, 2 * scale, 2 * scale, rgba(INK))
        return canvas
    return draw


# Every theme holds its files unpacked, so the overlay's many small pictures come at single
# resolution only (a double-resolution screen scales them up).
SINGLE_RESOLUTION = set()
for edge in PULL_TAB_EDGES:
    for base in PULL_TAB_BASES:
        for suffix, arrow in (("", None), ("_expand", "expand"), ("_contract", "contract")):
            path = "images/pulltab_%s/tab_%s%s.png" % (edge, base, suffix)
            IMAGES[path] = pull_tab(edge, base, arrow)
            SINGLE_RESOLUTION.add(path)
IMAGES["images/pulltab/panel_across.png"] = bar(320, 354, PANEL, ACCENT)
IMAGES["images/pulltab/panel_along.png"] = bar(354, 320, PANEL, ACCENT)
IMAGES["images/pulltab/grip_across.png"] = bar(320, 3, ACCENT, INK)
IMAGES["images/pulltab/grip_along.png"] = bar(3, 320, ACCENT, INK)


def theme_image(path):
    assert path in IMAGES, path
    return "theme://" + path


# --- skins ----------------------------------------------------------------------------------

def item(id_, type_, x, y, w, h, **keys):
    entry = {"type": type_, "x": x, "y": y, "w": w, "h": h}
    if id_:
        entry["id"] = id_
    entry.update(keys)
    return entry


def text(id_, x, y, w, h, size, **keys):
    keys.setdefault("color", "ink")
    return item(id_, "onelinetext", x, y, w, h, size=size, **keys)


def background(path, w, h):
    return item("background", "image", 0, 0, w, h, themesrc=theme_image(path))


def button(id_, x, y, w=120, h=36, **keys):
    return item(id_, "button", x, y, w, h, image=theme_image("images/global_components/button.png"),
                depressedimage=theme_image("images/global_components/button_down.png"), **keys)


def dialog(buttons):
    items = [background("images/global_components/dialog.png", 280, 180),
             text("title", 10, 10, 260, 24, 18, halign="center"),
             item("body", "multilinetext", 10, 40, 260, 90, size=14, color="dimink")]
    if buttons == 1:
        items.append(button("button1", 80, 136))
        items.append(text("buttontext1", 80, 144, 120, 20, 14, halign="center"))
    else:
        items += [button("button1", 15, 136), text("buttontext1", 15, 144, 120, 20, 14, halign="center"),
                  button("button2", 145, 136), text("buttontext2", 145, 144, 120, 20, 14, halign="center")]
    return {"items": items}


def nav(w, h, tabs, vertical, bar_image, phone_buttons=False, pad=False):
    """A navigation bar: its tabs in a row (a column when vertical) from the top left corner; the
    phone's bars also carry the back and close buttons along their far edge. The tablet's side
    bar (pad) has wider tabs and its two buttons one above the other at its foot."""
    items = [background(bar_image, w, h)]
    for index, tab in enumerate(tabs):
        if pad:
            x, y, tab_w, tab_h, icon = PAD_TAB_LEFT, 10 + index * 54, PAD_TAB_WIDTH, PAD_TAB_HEIGHT, "pad_" + tab
        else:
            x, y = (10, 10 + index * 50) if vertical else (10 + index * 50, 10)
            tab_w, tab_h, icon = PHONE_TAB_ICON + PHONE_BADGE_ROOM[0], PHONE_TAB_ICON + PHONE_BADGE_ROOM[1], tab
        items.append(item(tab, "tab", x, y, tab_w, tab_h, image=theme_image("images/nav/%s.png" % icon),
                          depressedimage=theme_image("images/nav/%s_down.png" % icon), href=tab + ".cuid"))
    if phone_buttons:
        back, close = ((10, h - 50), (90, h - 50)) if vertical else ((10, h - 60), (w - 70, h - 60))
    if pad:
        back, close = ((w - 60) // 2, h - 96), ((w - 60) // 2, h - 50)
    if phone_buttons or pad:
        items.append(item("backbutton", "button", back[0], back[1], 60, 36,
                          image=theme_image("images/nav/back.png")))
        items.append(item("closebutton", "button", close[0], close[1], 60, 36,
                          image=theme_image("images/nav/close.png")))
    return {"items": items}


def progress(with_back):
    items = [background("images/global_components/background.png", 320, 480),
             item("spinner", "spinner", 142, 200, 37, 37)]
    if with_back:
        items.insert(1, item("backbutton", "button", 0, 0, 320, 36,
                             image=theme_image("images/global_components/back_bar.png")))
    return {"items": items}


def switch_row(picture=False, two_lines=False, disc_kind=False):
    items = [background("images/global_components/row.png", 320, 44)]
    left = 10
    if picture:
        items.append(item("picture", "image", 4, 2, 40, 40,
                          themesrc=theme_image("images/global_components/picture.png")))
        left = 50
    items.append(text("text", left, 4 if two_lines else 12, 190, 20, 16))
    if two_lines:
        items.append(text("subtext", left, 24, 190, 16, 12, color="dimink"))
    # The switch draws only while on: the off picture lies under it, so the switch shows either way;
    # the online disc stays above both.
    items.append(item("switchoff", "image", 250, 9, 60, 26,
                      themesrc=theme_image("images/global_components/switch_off.png")))
    if disc_kind:
        items.append(item("online", "onlinestatus", 300, 17, 10, 10,
                          onlineimage=theme_image("images/global_components/online.png"),
                          offlineimage=theme_image("images/global_components/offline.png")))
    items.append(item("switch", "switch", 250, 9, 60, 26,
                      depressedimage=theme_image("images/global_components/switch_on.png")))
    return {"items": items}


def text_input_row():
    return {"items": [background("images/global_components/row.png", 320, 44),
                      text("text", 10, 12, 90, 20, 14),
                      item("field", "image", 110, 7, 200, 30,
                           themesrc=theme_image("images/global_components/text_field.png")),
                      item("textinput", "textinput", 115, 12, 190, 20, size=14, color="1E2A3AFF")]}


def splash(path, w, h):
    return {"items": [background(path, w, h), button("close", (w - 120) // 2, h - 60)]}


PHONE_TABS = ("profiletab", "leaderboardtab", "challengestab", "giftingtab")
BASIC_TABS = ("splashtab",)

SKINS = {
    "master": dict({"tablebackgroundcolor": PANEL, "tablegroupheadercolor": DIM_INK, "tableitemshaveseparator": 1,
                    "tableitemseparatorcolor": "A8B0C080", "tablegroupheaderheight": 24,
                    "tablescrollindicatorcolor": "white"}, **SHORTCUTS),
    "dialog_twobutton": dialog(2),
    "dialog_onebutton": dialog(1),
    "dialog_splash": {"items": [background("images/global_components/dialog.png", 280, 180),
                                item("spinner", "spinner", 121, 71, 37, 37)]},
    "popup": {"items": [background("images/global_components/popup.png", 280, 60),
                        text("title", 10, 6, 260, 20, 15), text("body", 10, 30, 260, 20, 12, color="dimink")]},
    "splash_portrait": splash("images/splash/phone_portrait.png", 320, 480),
    "splash_landscape": splash("images/splash/phone_landscape.png", 480, 320),
    "ipad_splash_portrait": splash("images/splash/pad_portrait.png", 768, 1024),
    "ipad_splash_landscape": splash("images/splash/pad_landscape.png", 1024, 768),
    "globalnav_portrait": nav(320, 160, PHONE_TABS, False, "images/nav/bar_portrait.png", True),
    "globalnav_landscape": nav(160, 320, PHONE_TABS, True, "images/nav/bar_landscape.png", True),
    "basicnav_portrait": nav(320, 160, BASIC_TABS, False, "images/nav/bar_portrait.png", True),
    "basicnav_landscape": nav(160, 320, BASIC_TABS, True, "images/nav/bar_landscape.png", True),
    "padnav_left": nav(PAD_BAR_WIDTH, PAD_BAR_HEIGHT, PHONE_TABS + ("achievementstab",), True,
                       "images/nav/bar_pad.png", pad=True),
    "padnav_basic_left": nav(PAD_BAR_WIDTH, PAD_BASIC_BAR_HEIGHT, BASIC_TABS, True, "images/nav/bar_pad_basic.png",
                             pad=True),
    "padnav_bottom": nav(320, 60, (), False, "images/nav/bar_portrait.png"),
    "padnav_basic_bottom": nav(320, 60, (), False, "images/nav/bar_portrait.png"),
    "progress_indicator_big": progress(True),
    "progress_indicator_big_noback": progress(False),
    "back_bar": {"items": [item("backbutton", "button", 0, 0, 320, 36,
                                image=theme_image("images/global_components/back_bar.png")),
                           text("backtext", 10, 8, 200, 20, 15)]},
    # A row's text wraps onto a second line rather than being cut short.
    "row": {"items": [background("images/global_components/row.png", 320, 44),
                      item("text", "multilinetext", 10, 2, 300, 40, size=16, color="ink", valign="center")]},
    "banner": {"items": [background("images/global_components/back_bar.png", 320, 36),
                         item("text", "stretchytext", 10, 8, 300, 20, size=14, color="ink")]},
    "form_switch": switch_row(),
    "form_switchwithimage": switch_row(picture=True),
    "form_switchpicturetwoline": switch_row(picture=True, two_lines=True),
    "form_switchpicturetwoline_disc": switch_row(picture=True, two_lines=True, disc_kind=True),
    "form_textinput": text_input_row(),
    "form_passwordinput": text_input_row(),
    "find_friends_images": {"items": [item("contacts_find_friend", "image", 0, 0, 40, 40,
                                           themesrc=theme_image("images/global_components/picture.png"))]},
}


# --- the pull-in overlay -----------------------------------------------------------------------
# A strip is a panel as deep as the page area plus the row of tabs; the tabs lie along the strip's
# outer side (the one that shows when contracted), the page fills the rest. The page is pulled
# in 354 points along the screen's long side and 320 along the short one, so each edge has a
# strip of each depth: "across" strips lie on the top or bottom edge, "along" ones on the sides.
# The full and news strips have an "_overlay" skin whose "foreground" grip line is drawn over the
# page's border; "overlay_position" places the strips just outside the screen in each orientation.

PULL_TAB_SKINS = {  # skin base -> its tabs as (id, href, image base)
    "news": [("news", "inbox.cuid", "news")],
    "achievements": [("achievements", "achievements.cuid", "achievements")],
    "leaderboard": [("leaderboards", "leaderboard.cuid", "leaderboards")],
    "gifting": [("gifting", "promotional_gifts.cuid", "gifting")],
    "challenges": [("challenges", "challenges.cuid", "challenges")],
    "profile": [("profile", "profile.cuid", "profile")],
    "findfriends": [("findfriends", "find_friends.cuid", "find_friends")],
    "lumen": [("profiletab", "profile.cuid", "profile"), ("leaderboardstab", "leaderboard.cuid", "leaderboards"),
              ("achievementstab", "achievements.cuid", "achievements"), ("newstab", "inbox.cuid", "news")],
}
# The custom strips' tabs are filled in by the session; the theme gives them a plain look.
for count in (1, 2, 3, 4):
    PULL_TAB_SKINS["lumen_%dtab" % count] = [("tab%d" % (n + 1), "profile.cuid", "profile") for n in range(count)]

PHONE_SCREEN = {"portrait": (320, 480), "landscape": (480, 320)}
PAD_SCREEN = {"portrait": (768, 1024), "landscape": (1024, 768)}


def strip_depth(edge, shape):
    across = edge in ("bottom", "top")
    return 354 if across == (shape == "portrait") else 320


def strip_size(edge, shape):
    """(width, height) of the strip of the edge for a screen shape."""
    depth = strip_depth(edge, shape)
    return (PULL_STRIP_LENGTH, depth) if edge in ("bottom", "top") else (depth, PULL_STRIP_LENGTH)


def strip_frame(edge, shape, screen):
    """The strip's frame just outside the screen, centred along its edge."""
    width, height = strip_size(edge, shape)
    screen_w, screen_h = screen[shape]
    return {"bottom": ((screen_w - width) // 2, screen_h), "top": ((screen_w - width) // 2, -height),
            "right": (screen_w, (screen_h - height) // 2), "left": (-width, (screen_h - height) // 2)}[edge] + \
        (width, height)


def tab_origin(edge, shape, index):
    """Where the tab of index lies in the strip: on its outer side, from one end."""
    width, height = strip_size(edge, shape)
    along = PULL_TAB_MARGIN + index * (PULL_TAB_LENGTH + PULL_TAB_GAP)
    return {"bottom": (along, 0), "top": (along, height - PULL_TAB_DEPTH),
            "right": (0, along), "left": (width - PULL_TAB_DEPTH, along)}[edge]


def pull_tab_strip(edge, shape, tabs, with_back):
    width, height = strip_size(edge, shape)
    across = edge in ("bottom", "top")
    panel = "images/pulltab/panel_%s.png" % ("across" if across else "along")
    # Only the page area carries the panel, so the ends of the tab row stay clear.
    inner = {"bottom": (0, PULL_TAB_DEPTH), "top": (0, 0), "right": (PULL_TAB_DEPTH, 0), "left": (0, 0)}[edge]
    inner_size = (width, height - PULL_TAB_DEPTH) if across else (width - PULL_TAB_DEPTH, height)
    items = [item("background", "image", inner[0], inner[1], inner_size[0], inner_size[1], themesrc=theme_image(panel))]
    for index, (id_, href, base) in enumerate(tabs):
        x, y = tab_origin(edge, shape, index)
        w, h = (PULL_TAB_LENGTH, PULL_TAB_DEPTH) if across else (PULL_TAB_DEPTH, PULL_TAB_LENGTH)
        path = "images/pulltab_%s/tab_%s%%s.png" % (edge, base)
        items.append(item(id_, "tab", x, y, w, h, href=href, image=theme_image(path % ""),
                          contractimage=theme_image(path % "_contract"), expandimage=theme_image(path % "_expand")))
    if with_back:
        x, y = tab_origin(edge, shape, len(tabs))
        w, h = (PULL_TAB_LENGTH, PULL_TAB_DEPTH) if across else (PULL_TAB_DEPTH, PULL_TAB_LENGTH)
        items.append(item("backbutton", "button", x, y, w, h,
                          image=theme_image("images/pulltab_%s/tab_profile_contract.png" % edge)))
    return {"items": items}


def pull_tab_foreground(edge, shape):
    width, height = strip_size(edge, shape)
    if edge in ("bottom", "top"):
        y = PULL_TAB_DEPTH + 3 if edge == "bottom" else height - PULL_TAB_DEPTH - 6
        return {"items": [item("foreground", "image", 0, y, 320, 3,
                               themesrc=theme_image("images/pulltab/grip_across.png"))]}
    x = PULL_TAB_DEPTH + 3 if edge == "right" else width - PULL_TAB_DEPTH - 6
    return {"items": [item("foreground", "image", x, 0, 3, 320, themesrc=theme_image("images/pulltab/grip_along.png"))]}


def overlay_position(edge):
    def frames(screen):
        names = {"portrait": "portrait", "portraitup": "portrait", "landscapeleft": "landscape",
                 "landscaperight": "landscape"}
        entries_ = []
        for name, shape in names.items():
            x, y, w, h = strip_frame(edge, shape, screen)
            entries_.append({"id": name, "x": x, "y": y, "w": w, "h": h})
        return entries_
    return {"iPhoneFrames": frames(PHONE_SCREEN), "iPadFrames": frames(PAD_SCREEN)}


for edge in PULL_TAB_EDGES:
    SKINS["pulltab/%s/overlay_position" % edge] = overlay_position(edge)
    for base, tabs in PULL_TAB_SKINS.items():
        for shape in ("portrait", "landscape"):
            name = "pulltab/%s/%s_%s" % (edge, base, shape)
            SKINS[name] = pull_tab_strip(edge, shape, tabs, base == "lumen")
            if base in ("lumen", "news"):
                SKINS[name + "_overlay"] = pull_tab_foreground(edge, shape)


# --- the archive ----------------------------------------------------------------------------

def entries():
    """(name, bytes) of every file, sorted by name."""
    files = {"%s.ctd" % skin: json.dumps(description, indent=1, sort_keys=True).encode() + b"\n"
             for skin, description in SKINS.items()}
    for path, draw in IMAGES.items():
        stem, extension = os.path.splitext(path)
        files[path] = draw(1).png()
        if path not in SINGLE_RESOLUTION:
            files[stem + "@2x" + extension] = draw(2).png()
    return sorted(files.items())


def archive():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as zip_file:
        folders = sorted({TOP_FOLDER + "/"} | {"%s/%s/" % (TOP_FOLDER, os.path.dirname(name))
                                                  for name, _ in entries() if "/" in name})
        for folder in folders:
            info = zipfile.ZipInfo(folder, ZIP_TIME)
            info.external_attr = (0o40755 << 16) | 0x10
            zip_file.writestr(info, b"")
        for name, data in entries():
            info = zipfile.ZipInfo("%s/%s" % (TOP_FOLDER, name), ZIP_TIME)
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            zip_file.writestr(info, data)
    return buffer.getvalue()


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 1
    try:
        write_if_changed(argv[1], archive())
    except (OSError, ValueError) as error:
        print("make_theme.py: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
