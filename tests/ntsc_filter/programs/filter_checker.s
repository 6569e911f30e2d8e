| Checkerboards in H32 (the 256-wide filter): rows 0-8 one-pixel white and
| black checks, rows 9-17 red and cyan checks of one cell, rows 18-27 yellow
| and blue checks of two pixels.
        .include "filter_cart.inc"
        filter_script 0x00

        .macro  checker_entry
        .if     c >= 32
        cell    0
        .elseif r < 9
        cell    CHECK_1PX
        .elseif r < 18
        cell    (-(((r + c) % 2) == 0)) * 3 + (-(((r + c) % 2) == 1)) * 6
        .else
        cell    CHECK_2PX
        .endif
        .endm
plane_b:
        cells   32, 64, checker_entry
