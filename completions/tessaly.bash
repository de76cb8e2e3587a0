# bash completion for tessaly: verbs, each verb's options and their values,
# .mdb files for sources, folders for destinations, table names for dump.
_tessaly_tables() {
    # The table names `tessaly dump FILE` lists (name, TAB, column count).
    local file=$1
    [[ -f $file ]] || return
    tessaly dump -- "$file" 2>/dev/null | tail -n +2 | cut -f1
}

_tessaly() {
    local cur prev words cword
    _init_completion -s || return

    local verbs="analyse repair dump export help"
    local verb="" i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            verb=${words[i]}
            break
        fi
    done

    if [[ -z $verb ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$verbs" -- "$cur"))
        fi
        return
    fi

    local common="-h --help -V --version --jet3-code-page"
    local csv="-d --delimiter -H --no-header --crlf -D --date-format -b --bin"
    case $verb in
        help)
            COMPREPLY=($(compgen -W "analyse repair dump export" -- "$cur"))
            return
            ;;
        analyse)
            case $prev in
                --log) _filedir; return ;;
                --jet3-code-page) return ;;
            esac
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "$common -q --quiet --log --json" -- "$cur"))
                return
            fi
            ;;
        repair)
            case $prev in
                -o | --out) _filedir -d; return ;;
                --log) _filedir; return ;;
                --jet3-code-page) return ;;
                --overwrite)
                    COMPREPLY=($(compgen -W "ask yes no" -- "$cur"))
                    return
                    ;;
                --deleted)
                    COMPREPLY=($(compgen -W "separate merge skip" -- "$cur"))
                    return
                    ;;
            esac
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "$common -o --out --overwrite --deleted --log --json -q --quiet" -- "$cur"))
                [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace
                return
            fi
            ;;
        dump | export)
            case $prev in
                -d | --delimiter | -D | --date-format | --jet3-code-page) return ;;
                -b | --bin)
                    COMPREPLY=($(compgen -W "strip raw hex" -- "$cur"))
                    return
                    ;;
                -f | --format)
                    COMPREPLY=($(compgen -W "csv jsonl sqlite" -- "$cur"))
                    return
                    ;;
            esac
            if [[ $cur == -* ]]; then
                if [[ $verb == dump ]]; then
                    COMPREPLY=($(compgen -W "$common $csv" -- "$cur"))
                else
                    COMPREPLY=($(compgen -W "$common -f --format --overwrite -q --quiet $csv" \
                        -- "$cur"))
                fi
                return
            fi
            # Operands after the verb, options and their values passed over.
            local operands=() skip=""
            for ((i = i + 1; i < cword; i++)); do
                if [[ -n $skip ]]; then
                    skip=""
                elif [[ ${words[i]} == -[dDbf] || ${words[i]} == --@(delimiter|date-format|bin|format|jet3-code-page) ]]; then
                    skip=1
                elif [[ ${words[i]} != -* ]]; then
                    operands+=("${words[i]}")
                fi
            done
            if ((${#operands[@]} == 1)); then
                if [[ $verb == dump ]]; then
                    local IFS=$'\n'
                    COMPREPLY=($(compgen -W "$(_tessaly_tables "${operands[0]}")" -- "$cur"))
                else
                    _filedir
                fi
                return
            fi
            ((${#operands[@]} > 1)) && return
            ;;
    esac
    _filedir '@(mdb|MDB)'
}
complete -F _tessaly tessaly
