| Starts the Z80 DAC loop (dac_z80.asm) and leaves the machine to it.
        .include "sound.inc"

start:
        sound_init
        z80_start z80_code, z80_end - z80_code
idle:   bra.s   idle

z80_code:
        .incbin "dac_z80.bin"
z80_end:
        .even
