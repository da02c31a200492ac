"""The colours of the client's own theme, "lumen", as colour strings ("RRGGBB"): the theme's skins
and images are drawn in them (make_theme.py), and the local service's sign-in and dialog pages
wear them too (service/lumen_service.py)."""

INK = "F2F4F8"
DIM_INK = "A8B0C0"
PANEL = "1E2A3A"
ACCENT = "3FA7D6"
WARNING = "E4572E"
