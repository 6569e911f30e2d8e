| Runs the Z80 timer driver (fm_timers_z80.asm) and copies its counters
| (timer A, timer B, the OR of the quiet status reads: six bytes from Z80
| 0x1000) into work RAM at frame 60 (results) and frame 120 (results + 8).
        .include "sound.inc"

start:
        sound_init
        z80_start z80_code, z80_end - z80_code
        wait_frames 60
        lea     results, a3
        bsr     copy_counts
        wait_frames 120
        lea     results+8, a3
        bsr     copy_counts
        move.w  #0x600D, results+16
idle:   bra.s   idle

copy_counts:
        z80_hold
        lea     Z80_RAM+0x1000, a0
        moveq   #5, d0
1:      move.b  (a0)+, (a3)+
        dbra    d0, 1b
        move.w  #0, Z80_BUSREQ
        rts

z80_code:
        .incbin "fm_timers_z80.bin"
z80_end:
        .even
