; Start-up of a tiny-model program: DOS enters with CS = SS = DS = ES = the PSP segment (the MZ
; header says so), the image at offset 100h. Clears the uninitialised data, fills both stacks with
; a pattern (so that their use can be measured), gives back to DOS all memory beyond the stacks and
; hands over to the C++ start-up.
bits 16
cpu 386

extern __bss_start, __stack_bottom, __stack_top, __memory_end, __memory_paragraphs
extern DosPlatformStart

global _start
global dos_stack_pattern

dos_stack_pattern equ 0A5h

section .start progbits alloc exec nowrite align=1
_start:
        mov ax, cs
        mov ds, ax
        mov es, ax
        cli
        mov ss, ax
        mov esp, __stack_top          ; also clears the upper half that compiled code relies on
        sti
        cld
        ; zero the uninitialised data
        mov edi, __bss_start
        mov ecx, __stack_bottom
        sub ecx, edi
        xor al, al
        rep stosb
        ; pattern over both stacks (nothing is on ours yet)
        mov ecx, __memory_end
        sub ecx, edi
        mov al, dos_stack_pattern
        rep stosb
        ; keep only PSP + image + data + stacks (ES = PSP)
        mov bx, __memory_paragraphs
        mov ah, 4Ah
        int 21h
        call dword DosPlatformStart   ; does not return
.halt:  hlt
        jmp .halt

section .note.GNU-stack noalloc noexec nowrite progbits
