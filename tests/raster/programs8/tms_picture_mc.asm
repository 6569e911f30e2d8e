; TMS9918 picture, mc.
MODE: equ 2
        include 'tms_picture.inc'
