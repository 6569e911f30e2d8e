| PSG steps, each taking effect at the frame it names (bytes to port C00011):
|   frame  10  tone 0: period 254 (440.4 Hz), volume 0
|   frame  70  tone 0: volume 4
|   frame 130  tone 0 off; periodic noise, 16 steps, volume 0
|   frame 190  white noise, 16 steps
|   frame 250  noise off
        .include "sound.inc"

start:
        sound_init
        lea     steps(pc), a2
next:   move.w  (a2)+, d0
        beq.s   idle
        bsr     wait_frame
        move.w  (a2)+, d1
        subq.w  #1, d1
1:      move.w  (a2)+, d2
        move.b  d2, PSG
        dbra    d1, 1b
        bra.s   next
idle:   bra.s   idle

steps:  .word   10, 3, 0x8E, 0x0F, 0x90
        .word   70, 1, 0x94
        .word   130, 3, 0x9F, 0xE0, 0xF0
        .word   190, 1, 0xE4
        .word   250, 1, 0xFF
        .word   0
