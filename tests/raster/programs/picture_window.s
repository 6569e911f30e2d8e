| The window in H32 with both borders: left of column pair 3 on lines 0-175,
| the whole width from line 176 (register 17 = 0x03, register 18 = 0x96).
| Plane A, scrolled right by 5 pixels, shows a framed cell per column, so
| the 5 pixels right of the window edge show the tail of the first whole
| pair's name-table column. Plane B: checks. Backdrop: palette 2 colour 5.
        .include "picture_cart.inc"

script:
        picture_setup r7=0x25, r12=0x00, r17=0x03, r18=0x96
        to_vram 0xE000, plane_b, 64 * 32
        to_vram 0xC000, plane_a, 64 * 32
        to_vram 0xB000, window, 32 * 32
        to_vram 0xFC00, hscroll, 2
        picture_show

        .include "picture_tiles.inc"

plane_b:
        .rept   64 * 32
        cell    14, 1
        .endr

plane_a:
        cells   32, 64, cell 1 + c % 7, r % 2

window:
        cells   32, 32, cell 8 + (c + r) % 2, 3, 0, (r / 4) % 2

hscroll:
        .word   5, 0
