; Mode 4 picture, Game Gear build.
GG: equ 1
LINES: equ 192
        include 'm4_picture.inc'
