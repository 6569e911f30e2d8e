| Fine vertical lines in H40, four bands of seven cell rows: white and black
| columns of one pixel, of two pixels, red and blue columns of one pixel
| (green and magenta in the right half), and one white column in eight.
        .include "filter_cart.inc"
        filter_script 0x81

        .macro  lines_entry
        .set    band, r / 7
        .if     c >= 40
        cell    0
        .elseif band == 0
        cell    LINES_1PX
        .elseif band == 1
        cell    LINES_2PX
        .elseif band == 2
        cell    (-(c < 20)) * LINES_RED_BLUE + (-(c >= 20)) * LINES_GREEN_MAGENTA
        .else
        cell    LINE_EVERY_8
        .endif
        .endm
plane_b:
        cells   32, 64, lines_entry
