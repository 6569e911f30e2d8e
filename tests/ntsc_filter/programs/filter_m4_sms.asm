; The Mode 4 filter picture, sms build.
GG: equ 0
        include 'filter_m4.inc'
