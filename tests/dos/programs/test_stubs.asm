; Helpers of the checks inside DOS that C++ cannot express.
bits 16
cpu 386

global test_abort_handler, TestInvokeInt24, TestInvokeInt23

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

section .note.GNU-stack noalloc noexec nowrite progbits
