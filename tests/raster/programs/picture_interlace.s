| Interlace mode 2 in H40, shown with both fields: 8 x 16 cells made of
| pattern pairs 2n, 2n + 1, flipped left-right in every other group of four
| columns and top-bottom in rows 4-7 of every eight; plane B's vertical
| scroll is 3 (acts as 2). Plane A names the empty pair 32, 33 (entry 0
| would show patterns 0 and 1). A 2 x 2 sprite at Y 356 (field line 50).
        .include "picture_cart.inc"

script:
        regs    0, 0x04, 1, 0x04
        regs    2, 0x30, 3, 0x2C
        regs    4, 0x07, 5, 0x78
        regs    7, 0x00, 10, 0xFF
        regs    11, 0x00, 12, 0x87
        regs    13, 0x3F, 15, 0x02
        regs    16, 0x01, 17, 0x00
        regs    18, 0x00, 18, 0x00
        to_cram 0, palette, 64
        to_vram 0, tiles, (tiles_end - tiles) / 2
        to_vram 0xE000, plane_b, 64 * 32
        to_vram 0xC000, plane_a, 64 * 32
        to_vram 0xF000, sprites, (sprites_end - sprites) / 2
        to_vsram 0, vscroll, 2
        regs    1, 0x44, 1, 0x44
        script_end

        .include "picture_tiles.inc"

plane_b:
        .set    r, 0
        .rept   32
        .set    c, 0
        .rept   64
        cell    1 + (c + r) % 7, (r / 2) % 4, 0, (c / 4) % 2, (r / 4) % 2
        .set    c, c + 1
        .endr
        .set    r, r + 1
        .endr

plane_a:
        .rept   64 * 32
        cell    16
        .endr

sprites:
        sprite  128 + 100, 356, 2, 2, 0, 8, 0
sprites_end:

vscroll:
        .word   0, 3
