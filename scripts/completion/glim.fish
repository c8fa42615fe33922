# fish completion for glim: option names (glim ignores their letter case, and fish matches
# them so too) and the values of /format, /palette, /dithering, /bpp and /colors; paths after
# /file, /log and /keys; and the script file as the first argument. The names and values are
# those of the bash completion (scripts/completion/glim); tests/docs checks that they agree, and
# tests/app/option_table_test.cpp that they are the program's option table's.

function __glim_complete
    set -l token (commandline -ct)
    if string match -qr '^/[^=]*=' -- $token
        set -l prefix (string replace -r '=.*' '=' -- $token)
        set -l value (string replace -r '^[^=]*=' '' -- $token)
        set -l values
        switch (string lower -- $prefix)
            case /file= /f= /log= /keys=
                for path in (__fish_complete_path $value)
                    echo $prefix$path
                end
                return
            case /format= /fm=
                set values BMP JPG GIF PNG TIF
            case /palette= /pt=
                set values WINSYSTEM WINHALFTONE WINSGRAYSCALE MONOCHROME GRAYSCALE NETSCAPE OPTIMIZED WINOPTIMIZED
            case /dithering= /d=
                set values NEAREST FLOYDSTEINBERG STUCKI SIERRA JARVISJUDICENINKE STEVENSONARCHE BURKES
            case /bpp=
                set values 1 4 8 15 16 24 32
            case /colors= /c=
                set values 8 16 32 64 128 256
        end
        for v in $values
            echo $prefix$v
        end
        return
    end
    set -l options /select /sel /full /fs /workarea /wa /active /a /window= /win= /client /cl \
        /left= /l= /top= /t= /width= /w= /height= /h= /monitor= \
        /cursor /cr /clipboard /cb /invert /inv /grayscale /gs \
        /file= /f= /stdout /delay= /series= /s= /interval= /i= /index= /ix= \
        /date /time /del= /sep= \
        /format= /fm= /quality= /q= /progressive /pr /bpp= /palette= /pt= /colors= /c= \
        /dithering= /d= /rle \
        /log= /keys= /version /v /help '/?'
    set -l first (test (count (commandline -opc)) -eq 1; and echo 1)
    if string match -q -- '/*' $token; or test -z "$token"
        set -l lower (string lower -- $token)
        set -l offers
        for option in $options
            string match -q -- "$lower*" $option; and set -a offers $option
        end
        printf '%s\n' $offers
        # An absolute path may begin like an option: the script file as the first argument.
        test -z "$offers"; and test -n "$first"; and __fish_complete_path $token
        return
    end
    # Not an option: the script file, which is read only as the first argument.
    test -n "$first"; and __fish_complete_path $token
end

complete -c glim -c glim.exe -f -a '(__glim_complete)'
