; TMS9918 picture, g2.
MODE: equ 1
        include 'tms_picture.inc'
