; FDKEXEC.COM: starts one DOS program inside DOSBox with exactly the command
; tail DOS would give it, and ends with that program's return code.
;
; DOSBox's shell puts a blank in front of every tail that does not start
; with one, and takes a comma or a TAB behind a program's name for part of
; the name; DOS's EXEC takes the tail as it is given. So the runner writes
; what is to run into a file, and DOSBox runs this program with that file's
; name as its tail:
;   the program's DOS path, NUL; the tail's length (one byte, at most 126);
;   the tail's bytes, CR; the file for its standard input, NUL; the file for
;   its standard output, NUL (each empty for none; "NUL" is the device).
; The files are opened (the output one for writing, at its end) and made
; handles 0 and 1, as COMMAND.COM does for < and >. The program runs through
; EXEC (INT 21h 4B00h) with the tail and the two FCBs filled from it, as
; COMMAND.COM fills them. Its return code (INT 21h
; 4Dh) becomes ours, so that IF ERRORLEVEL in the calling batch sees it. A
; program that cannot be read or started ends us with 255.
;
; Assembled with nasm -f bin; host/dos_loader.h holds the bytes.
bits 16
org 100h

start:
  mov sp, stack_top
  mov bx, (image_end - $$ + 100h + 15) / 16  ; give back all memory but ours
  mov ah, 4Ah
  int 21h
  jc fail

  ; The data file's name: our tail, blanks before it skipped.
  mov si, 81h
  xor cx, cx
  mov cl, [80h]
.skip:
  jcxz .none
  cmp byte [si], ' '
  je .blank
  cmp byte [si], 9
  jne .name
.blank:
  inc si
  dec cx
  jmp .skip
.none:
  jmp fail
.name:
  mov di, data_name
.copy:
  jcxz .named
  mov al, [si]
  cmp al, ' '
  je .named
  cmp al, 13
  je .named
  mov [di], al
  inc di
  inc si
  dec cx
  jmp .copy
.named:
  mov byte [di], 0

  mov ax, 3D00h
  mov dx, data_name
  int 21h
  jc fail
  mov bx, ax
  mov ah, 3Fh
  mov cx, data_end - data
  mov dx, data
  int 21h
  pushf
  push ax
  mov ah, 3Eh
  int 21h
  pop ax
  popf
  jc fail

  ; The program's path ends at its NUL; the tail follows it.
  mov di, data
  mov cx, ax
  xor al, al
  repne scasb
  jne fail
  mov [tail_ptr], di
  mov bl, [di]             ; the tail's length
  cmp bl, 126
  ja fail
  xor bh, bh
  cmp byte [di + bx + 1], 13
  jne fail
  lea si, [di + bx + 2]    ; the input file's name, behind the tail's CR

  ; The redirections: each name ends at its NUL.
  cmp byte [si], 0
  je .no_input
  mov dx, si
  mov ax, 3D00h
  int 21h
  jc fail
  xor cx, cx
  call make_handle
.no_input:
  lodsb
  test al, al
  jnz .no_input
  cmp byte [si], 0
  je .no_output
  mov dx, si
  mov ax, 3D01h
  int 21h
  jc fail
  push ax
  mov bx, ax
  mov ax, 4202h            ; at its end
  xor cx, cx
  xor dx, dx
  int 21h
  pop ax
  mov cx, 1
  call make_handle
.no_output:
  mov di, [tail_ptr]

  ; The FCBs, from the first two words of the tail.
  mov si, di
  inc si
  mov di, fcb1
  mov ax, 2901h
  int 21h
  mov di, fcb2
  mov ax, 2901h
  int 21h

  mov ax, [tail_ptr]
  mov [block + 2], ax
  mov [block + 4], cs
  mov [block + 8], cs
  mov [block + 12], cs
  mov [saved_sp], sp
  mov ax, 4B00h
  mov dx, data
  mov bx, block
  push ds
  pop es
  int 21h
  cli
  mov bx, cs
  mov ss, bx
  mov sp, [cs:saved_sp]
  sti
  push cs
  pop ds
  jc fail
  mov ah, 4Dh
  int 21h
  mov ah, 4Ch
  int 21h

fail:
  mov ax, 4CFFh
  int 21h

; Handle AX becomes handle CX, and is closed.
make_handle:
  push ax
  mov bx, ax
  mov ah, 46h
  int 21h
  pop bx
  jc fail
  mov ah, 3Eh
  int 21h
  ret

block:
  dw 0                     ; our environment
  dw 0, 0                  ; the tail
  dw fcb1, 0
  dw fcb2, 0
tail_ptr dw 0
saved_sp dw 0
fcb1 times 37 db 0
fcb2 times 37 db 0
data_name times 128 db 0
data times 80 + 128 + 40 db 0
data_end:
  times 256 db 0
stack_top:
image_end:
