; PEEK: a small DOS program for the tests that run DOSBox. For each word of
; its command tail it opens that file and appends its first 16 bytes (or
; NOFILE when it cannot be opened) and CR LF to GOT.TXT in the current
; directory. With an empty tail it does the same for PEEK.DAT there.
; Assembled twice: as PEEK.COM, and with -DEXE as an MZ program PEEK.EXE.
bits 16
%ifdef EXE
org 0
header:
  db 'MZ'
  dw (image_end - header) % 512          ; bytes in the last page
  dw ((image_end - header) + 511) / 512  ; pages
  dw 0                                   ; relocations
  dw 2                                   ; header paragraphs
  dw 1000h                               ; extra paragraphs: room for the stack
  dw 0FFFFh
  dw 0FFFEh                              ; SS, relative to the image
  dw 0FFFEh                              ; SP
  dw 0                                   ; checksum
  dw start                               ; IP
  dw 0FFFEh                              ; CS: two paragraphs back, so offsets are file offsets
  dw 1Ch
  dw 0
  times 32 - ($ - header) db 0
%else
org 100h
%endif

start:
  push cs                ; ES stays on the PSP, DS is our own
  pop ds
  mov word [outp], outbuf
  xor cx, cx
  mov cl, [es:80h]
  mov si, 81h
next_word:
  jcxz finish
  mov al, [es:si]
  cmp al, 13
  je finish
  cmp al, ' '
  je .blank
  cmp al, 9
  jne .word
.blank:
  inc si
  dec cx
  jmp next_word
.word:
  mov di, fname
.copy:
  jcxz .done
  mov al, [es:si]
  cmp al, ' '
  je .done
  cmp al, 9
  je .done
  cmp al, 13
  je .done
  mov [di], al
  inc di
  inc si
  dec cx
  jmp .copy
.done:
  mov byte [di], 0
  inc byte [count]
  push cx
  push si
  call peek
  pop si
  pop cx
  jmp next_word

finish:
  cmp byte [count], 0
  jne write
  mov si, default_name
  mov di, fname
.name:
  mov al, [si]
  mov [di], al
  inc si
  inc di
  test al, al
  jnz .name
  call peek
write:
  mov ah, 3Ch
  xor cx, cx
  mov dx, out_name
  int 21h
  jc quit
  mov bx, ax
  mov ah, 40h
  mov cx, [outp]
  sub cx, outbuf
  mov dx, outbuf
  int 21h
  mov ah, 3Eh
  int 21h
quit:
  mov ax, 4C00h
  int 21h

; Appends the first bytes of the file named in fname, or NOFILE, and CR LF.
peek:
  mov di, [outp]
  mov ax, 3D00h
  mov dx, fname
  int 21h
  jc .missing
  mov bx, ax
  mov ah, 3Fh
  mov cx, 16
  mov dx, di
  int 21h
  jc .failed
  add di, ax
  mov ah, 3Eh
  int 21h
  jmp .line
.failed:
  mov ah, 3Eh
  int 21h
.missing:
  mov si, nofile
  mov cx, nofile_len
.m:
  mov al, [si]
  mov [di], al
  inc si
  inc di
  loop .m
.line:
  mov word [di], 0A0Dh
  add di, 2
  mov [outp], di
  ret

out_name db 'GOT.TXT', 0
default_name db 'PEEK.DAT', 0
nofile db 'NOFILE'
nofile_len equ $ - nofile
count db 0
outp dw 0
fname times 130 db 0
outbuf times 1200 db 0
image_end:
