; Interrupt entry and exit, calls into BIOS and DOS, and the critical-error handler.
; C++ calls these with 32-bit near calls and cdecl arguments in 4-byte slots.
bits 16
cpu 386

extern __int_stack_top, __int_stack_bottom

global dos_handler_stubs, dos_handler_bodies, dos_handler_count
global DosCallAsInterrupt, DosIntCall
global dos_critical_error_handler, dos_old_int24, dos_exec_depth

HANDLER_COUNT equ 8

section .data
align 4
dos_handler_bodies: times HANDLER_COUNT dd 0   ; filled by MakeHandler
dos_old_int24:      dd 0                        ; the critical-error handler found at start
dos_exec_depth:     db 0                        ; non-zero while a child program runs
align 2
dos_handler_count:  dw HANDLER_COUNT

section .rodata
align 2
dos_handler_stubs:
%assign i 0
%rep HANDLER_COUNT
        dw handler_stub_ %+ i
%assign i i+1
%endrep

section .text
; Each stub keeps a slot for a chain address, saves every register and goes to the common part
; with its number in BX. Frame on the interrupted stack, from the top down: flags, CS, IP, the
; chain slot (4), EAX ECX EDX EBX ESP EBP ESI EDI (32), DS ES FS GS (8).
%assign i 0
%rep HANDLER_COUNT
handler_stub_ %+ i:
        push dword 0
        pushad
        push ds
        push es
        push fs
        push gs
        mov bx, i
        jmp handler_common
%assign i i+1
%endrep

CHAIN_SLOT equ 40
; Room left for what other code pushes on our stack before it switches to a stack of its own.
FOREIGN_MARGIN equ 256

; Where an interrupt that arrives on another program's stack continues on ours. Normally the top of
; the interrupt stack. While previous handlers that we entered run on our stack (the BIOS clock
; behind a chain, or one entered as an interrupt), it lies below what they may have pushed: a
; resident program that switches to its own stack there and enables interrupts lets the next timer
; interrupt in from that stack, and it must not land on the frames still in use above.
section .data
align 4
dos_switch_esp: dd __int_stack_top

section .text
handler_common:
        mov ax, cs
        mov ds, ax
        mov es, ax
        mov dx, ss
        mov ecx, esp
        cmp dx, ax
        je .on_own_stack             ; nested in one of our handlers or our own main line: stay
        mov ss, ax                   ; (interrupts are off: the processor entered us with IF = 0)
        mov esp, [dos_switch_esp]
.on_own_stack:
        push dword [dos_switch_esp]
        push dx
        push ecx
        cld
        movzx ebx, bx
        mov eax, [dos_handler_bodies + ebx*4]
        call eax                     ; the body; its result (a far address or 0) in EAX
        pop ecx
        pop dx
        pop dword [dos_switch_esp]   ; (interrupts may be on again: the body may have enabled them)
        mov ss, dx
        mov esp, ecx
        test eax, eax
        jz .return_from_interrupt
        mov bp, sp
        mov [ss:bp + CHAIN_SLOT], eax  ; offset low, segment high: what RETF takes
        ; The previous handler runs on the interrupted stack. If that is our interrupt stack, other
        ; stacks come in below it from now on, until the entry that switched to it is over.
        mov bx, cs
        cmp dx, bx
        jne .chain
        cmp esp, __int_stack_bottom
        jb .chain
        cmp esp, __int_stack_top
        jae .chain
        lea ebx, [esp - FOREIGN_MARGIN]
        mov [cs:dos_switch_esp], ebx
.chain:
        pop gs
        pop fs
        pop es
        pop ds
        popad
        retf                         ; on to the previous handler, interrupt frame untouched
.return_from_interrupt:
        pop gs
        pop fs
        pop es
        pop ds
        popad
        add sp, 4
        iret

; void DosCallAsInterrupt(FarPtr handler): flags and a far return address on the stack, as the
; processor enters an interrupt handler (IF and TF cleared), and back after its IRET.
DosCallAsInterrupt:
        mov eax, [esp + 4]
        push dword [dos_switch_esp]
        lea ecx, [esp - FOREIGN_MARGIN]
        mov [dos_switch_esp], ecx
        pushf
        cli
        push cs
        push word .back
        push eax
        retf
.back:
        pop dword [cs:dos_switch_esp]
        o32 ret

; uint8_t DosIntCall(uint8_t number, DosRegs* regs): enters the handler on vector `number` with
; the registers of `regs` and stores the registers it returns there; the result is the low byte of
; the returned flags (carry in bit 0, zero in bit 6). The stack pointer is restored from a saved copy
; afterwards: old DOS versions return from EXEC with SS:SP of their own.
; DosRegs: EAX EBX ECX EDX ESI EDI (0..23), DS (24), ES (26), flags (28).
section .data
align 4
call_saved_esp: dd 0
call_result_eax: dd 0
call_result_flags: db 0

section .text
DosIntCall:
        push ebp
        mov ebp, esp
        push ebx
        push esi
        push edi
        push ds
        push es
        push fs
        push gs
        push dword [call_saved_esp]  ; a nested call (from a handler DOS calls) keeps ours
        movzx ebx, byte [ebp + 8]
        xor ax, ax
        mov fs, ax
        push dword [fs:ebx*4]         ; the vector, at [ebp - 28]
        mov [call_saved_esp], esp
        mov esi, [ebp + 12]
        mov eax, [esi]
        mov ebx, [esi + 4]
        mov ecx, [esi + 8]
        mov edx, [esi + 12]
        mov edi, [esi + 20]
        push word [esi + 24]
        push word [esi + 26]
        mov esi, [esi + 16]
        pop es
        pop ds
        pushf
        call far [ss:bp - 28]
        mov [cs:call_result_eax], eax
        lahf
        mov [cs:call_result_flags], ah
        mov ax, cs
        mov ss, ax
        mov esp, [cs:call_saved_esp]
        lea ebp, [esp + 28]
        push ds
        push es
        mov ax, cs
        mov ds, ax
        push esi
        mov esi, [ebp + 12]
        pop dword [esi + 16]
        pop word [esi + 26]
        pop word [esi + 24]
        mov eax, [call_result_eax]
        mov [esi], eax
        mov [esi + 4], ebx
        mov [esi + 8], ecx
        mov [esi + 12], edx
        mov [esi + 20], edi
        movzx eax, byte [call_result_flags]
        add sp, 4                    ; the vector
        pop dword [call_saved_esp]
        pop gs
        pop fs
        pop es
        pop ds
        pop edi
        pop esi
        pop ebx
        pop ebp
        o32 ret

; Interrupt 24h while this program runs: the handler found at start asks the user; an Abort of our
; own DOS call becomes Fail (where DOS allows it), so the call returns an error and the program ends
; through its exit procedures instead of being ended by DOS with its handlers in place. A child's
; errors are answered as the user chose.
dos_critical_error_handler:
        pushf
        call far [cs:dos_old_int24]
        cmp al, 2
        jne .done
        cmp byte [cs:dos_exec_depth], 0
        jne .done
        test ah, 08h
        jz .done
        mov al, 3
.done:
        iret

section .note.GNU-stack noalloc noexec nowrite progbits
