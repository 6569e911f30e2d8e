| A width change in the middle of every frame: bars in H40 down to line 112,
| then register 12 says H32 until the vertical blanking, where it says H40
| again. The H32 write lands late in line 112, so the viewport waits for the
| next frame, which starts in H40 again: the lines from 113 on are 320 pixels
| wide while the register chooses the 256-wide filter.
        .set    PICTURE_AFTER_SCRIPT, 1
        .include "filter_cart.inc"
        .equ    VDP_HV, 0xC00008
        filter_script 0x81

after_script:
        lea     VDP_HV, a4
1:      move.b  (a4), d0                | V counter
        cmp.b   #112, d0
        bne.s   1b
        moveq   #30, d1                 | past the first 860 mclk of the line
4:      dbra    d1, 4b
        move.w  #0x8C00, (a1)           | H32
2:      move.w  (a1), d0
        btst    #3, d0                  | vertical blanking
        beq.s   2b
        move.w  #0x8C81, (a1)           | H40
3:      move.w  (a1), d0
        btst    #3, d0
        bne.s   3b
        bra.s   1b

        .macro  bars_entry
        .if     c >= 40
        cell    0
        .else
        cell    8 - c / 5
        .endif
        .endm
plane_b:
        cells   32, 64, bars_entry
