# The instruction sequences that the address signatures stand for, written
# independently of the table. Each row is its own section; the test compares
# the table's bytes with the first `length` bytes of the section. Patched
# operands carry the table's stored values. The game's compiler encodes
# register-to-register xor, sub, cmp and mov in the load direction, hence
# {load}.
        .intel_syntax noprefix
        .code32

        .section .row00, "a"
        jmp     .+4
        {load} xor eax, eax
        push    0x688
        mov     dword ptr [esp+0x14], -1
        mov     dword ptr ds:[0x008855c4], eax

        .section .row01, "a"
        test    ecx, ecx
        je      .+0x14
        mov     edx, dword ptr [ecx]
        mov     eax, dword ptr [edx]
        push    1
        call    eax
        mov     dword ptr ds:[0x00885680], 0

        .section .row02, "a"
        sub     esp, 8
        cmp     eax, 8
        sete    cl
        add     eax, -1
        cmp     eax, 7
        mov     byte ptr ds:[0x00884f20], 0

        .section .row03, "a"
        push    2
        push    0x20
        push    0x00886cf0

        .section .row04, "a"
        mov     dword ptr ds:[0x00886cf0], ebx
        mov     dword ptr ds:[0x00886d00], 0

        .section .row05, "a"
        mov     edx, dword ptr [edx+0x10]
        push    eax
        call    edx
        mov     eax, dword ptr ds:[0x008a0044]

        .section .row06, "a"
        sub     esp, 8
        mov     eax, dword ptr ds:[0x008855c4]
        push    ebx
        mov     ebx, dword ptr [eax+0x0c]

        .section .row07, "a"
        sub     esp, 8
        mov     eax, dword ptr ds:[0x008855c4]
        push    ebx
        mov     ebx, dword ptr [eax+0x0c]
        push    ebp
        push    esi
        mov     esi, dword ptr [eax+0x10]

        .section .row08, "a"
        call    edx
        test    eax, eax
        jle     .+7
        cmp     eax, 2
        jle     .+0x29
        mov     eax, dword ptr ds:[0x008855c4]
        cmp     dword ptr [eax+0x88], 0

        .section .row09, "a"
        lea     edx, [eax+1]
1:      mov     cl, byte ptr [eax]
        add     eax, 1
        test    cl, cl
        jne     1b
        {load} sub eax, edx
        test    eax, eax

        .section .row10, "a"
        .byte   0x01
        jne     .+0x63
        mov     eax, dword ptr ds:[0x00885680]
        test    eax, eax
        je      .+0x11
        lea     ecx, [eax+0x38]

        .section .row11, "a"
        push    esi
        mov     esi, dword ptr ds:[0x00885680]
        test    esi, esi
        je      .+0x4b
        lea     ecx, [esi+0x300]

        .section .row12, "a"
        {load} xor edi, edi
        {load} xor ebx, ebx
        jmp     .+0x0c
        {disp32} lea esp, [esp+0]
        {disp8} lea ecx, [ecx+0]
        mov     ecx, dword ptr [esi+0x308]

        .section .row13, "a"
        mov     edx, dword ptr [edi+0xa4]
        mov     eax, dword ptr [edi+0xa8]
        lea     ebx, [edi+0xa0]
        mov     dword ptr [edi+0x10], ecx

        .section .row14, "a"
        {load} cmp eax, ebx
        jg      .+4
        {load} mov eax, ebx
        mov     dword ptr [esi+0x10], eax
        jmp     .+5
        mov     dword ptr [esi+0x10], ebx
        {load} xor edx, edx
        cmp     byte ptr [ecx+0x194], dl
