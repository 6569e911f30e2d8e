| The window in H32 with both borders: left of column pair 3 on lines 0-175,
| the whole width from line 176 (register 17 = 0x03, register 18 = 0x96).
| Plane A, scrolled right by 5 pixels, shows a framed cell per column, so
| the 5 pixels right of the window edge show the tail of the first whole
| pair's name-table column. Plane B: checks. Backdrop: palette 2 colour 5.
        .include "picture_cart.inc"

script:
        regs    0, 0x04, 1, 0x04
        regs    2, 0x30, 3, 0x2C
        regs    4, 0x07, 5, 0x78
        regs    7, 0x25, 10, 0xFF
        regs    11, 0x00, 12, 0x00
        regs    13, 0x3F, 15, 0x02
        regs    16, 0x01, 17, 0x03
        regs    18, 0x96, 18, 0x96
        to_cram 0, palette, 64
        to_vram 0, tiles, (tiles_end - tiles) / 2
        to_vram 0xE000, plane_b, 64 * 32
        to_vram 0xC000, plane_a, 64 * 32
        to_vram 0xB000, window, 32 * 32
        to_vram 0xFC00, hscroll, 2
        regs    1, 0x44, 1, 0x44
        script_end

        .include "picture_tiles.inc"

plane_b:
        .rept   64 * 32
        cell    14, 1
        .endr

plane_a:
        .set    r, 0
        .rept   32
        .set    c, 0
        .rept   64
        cell    1 + c % 7, r % 2
        .set    c, c + 1
        .endr
        .set    r, r + 1
        .endr

window:
        .set    r, 0
        .rept   32
        .set    c, 0
        .rept   32
        cell    8 + (c + r) % 2, 3, 0, (r / 4) % 2
        .set    c, c + 1
        .endr
        .set    r, r + 1
        .endr

hscroll:
        .word   5, 0
