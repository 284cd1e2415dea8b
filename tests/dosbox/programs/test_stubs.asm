; Helpers of the checks inside DOS that C++ cannot express.
bits 16
cpu 386

global test_abort_handler, TestInvokeInt24, TestInvokeInt23
global test_resident_handler, test_resident_segment, test_resident_next, test_resident_counter
global test_resident_switches, test_resident_damaged

section .data
align 4
test_resident_next:     dd 0   ; where it goes on: the BIOS clock
test_resident_segment:  dw 0   ; its own stack's segment
test_resident_counter:  dw 0   ; counted by the timer handler under test
test_resident_switches: dw 0   ; times it ran on its own stack
test_resident_damaged:  dw 0   ; times its words on the caller's stack were overwritten meanwhile
resident_busy:          db 0
resident_saved_sp:      dw 0
resident_saved_ss:      dw 0

section .text
; A stand-in for the user's critical-error answer: Abort.
test_abort_handler:
        mov al, 2
        iret

; uint8_t TestInvokeInt24(uint8_t ah): raises interrupt 24h as DOS would, with AH = `ah` (bit 3:
; Fail allowed) and AL = 0; the result is the handler's answer in AL.
TestInvokeInt24:
        push ebp
        mov ebp, esp
        mov ah, [ebp + 8]
        xor al, al
        push ebp
        int 24h
        pop ebp
        movzx eax, al
        pop ebp
        o32 ret

; void TestInvokeInt23(): a Ctrl-C as DOS reports it.
TestInvokeInt23:
        push ebp
        int 23h
        pop ebp
        o32 ret

; A resident program's timer handler, as some are: it saves registers on the stack it finds,
; switches to a stack of its own and enables interrupts while it works (here: until three more
; timer interrupts have been counted), then goes on to the next handler. The interrupts that come
; in meanwhile arrive on its stack; they must not overwrite what it left on the stack it came from.
test_resident_handler:
        cmp byte [cs:resident_busy], 0
        jne .pass
        mov byte [cs:resident_busy], 1
        push eax
        push dword 12345678h
        push dword 9ABCDEF0h
        push dword 0F0E1D2C3h
        mov [cs:resident_saved_ss], ss
        mov [cs:resident_saved_sp], sp
        mov ss, [cs:test_resident_segment]
        mov sp, 400h
        mov ax, [cs:test_resident_counter]
        add ax, 3
        sti
.wait:  cmp [cs:test_resident_counter], ax
        jb .wait
        cli
        mov ss, [cs:resident_saved_ss]
        mov sp, [cs:resident_saved_sp]
        inc word [cs:test_resident_switches]
        cmp dword [esp], 0F0E1D2C3h
        jne .damaged
        cmp dword [esp + 4], 9ABCDEF0h
        jne .damaged
        cmp dword [esp + 8], 12345678h
        je .intact
.damaged:
        inc word [cs:test_resident_damaged]
.intact:
        add sp, 12
        pop eax
        mov byte [cs:resident_busy], 0
.pass:
        jmp far [cs:test_resident_next]

section .note.GNU-stack noalloc noexec nowrite progbits
