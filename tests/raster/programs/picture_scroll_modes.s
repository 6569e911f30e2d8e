| Scroll per 8-line cell row and vertical scroll per 16-pixel column, H40,
| planes of 128 x 32 cells. Plane B: a framed cell per column, the palette
| changing every 32 columns, scrolled left by 24 pixels more each cell row;
| plane A: a stripe in every fourth column. Column j scrolls plane A by 3j,
| plane B by 5j; the partly visible column at the left edge takes VSRAM
| entries 38 AND 39.
        .include "picture_cart.inc"

script:
        picture_setup r5=0x5E, r11=0x06, r13=0x2E, r16=0x03
        to_vram 0xE000, plane_b, 128 * 32
        to_vram 0xC000, plane_a, 128 * 32
        to_vram 0xB800, hscroll, 224 * 2
        to_vsram 0, vscroll, 40
        picture_show

        .include "picture_tiles.inc"

plane_b:
        cells   32, 128, cell 1 + c % 7, c / 32

        .macro  plane_a_entry
        .set    on, -((c % 4) == 0)
        cell    on * (10 + r % 2), 2
        .endm
plane_a:
        cells   32, 128, plane_a_entry

| Only every eighth line's entry is read in this mode.
hscroll:
        .set    l, 0
        .rept   224
        .set    i, l / 8
        .word   i * 2 + 5, (0x400 - 3 - 24 * i) & 0x3FF
        .set    l, l + 1
        .endr

vscroll:
        .set    j, 0
        .rept   19
        .word   3 * j, 5 * j
        .set    j, j + 1
        .endr
        .word   0xE5, 0xB7
