#!/usr/bin/env escript
%%! -noshell
%% Outside peer of the game-server byte formats, written from the server's side.
%%
%%   erl_peer.escript fixtures
%%       name, kind, Erlang term and hex bytes, tab separated, one row a line. Kind "nested" is the
%%       standard term form without the version byte (term_to_binary with minor_version 1, pinned so
%%       the bytes do not change between releases); kind "value" is a message value as the server
%%       writes it: [u16 L] + a simple form, or [u16 L][131] + a composite.
%%   erl_peer.escript decode            < hex messages (client writer forms), one a line
%%       each message decoded in the server's dialect; standard parts also checked by binary_to_term.
%%   erl_peer.escript blocks N Seed...  the first N 32-byte key-stream blocks of each seed
%%   erl_peer.escript unframe S1 S2     < hex frames sent by the client, one a line
%%       unscrambled with the stream of S1 (the client's send seed), inflated, checked, decoded.
%%   erl_peer.escript serverframes S1 S2
%%       a fixed run of frames from the server, scrambled with the stream of S2 (the client's
%%       receive seed).
%%   erl_peer.escript bench N           a 60 KB mixed term: its hex, then the nanoseconds per
%%       binary_to_term and per term_to_binary over N rounds.
%%   erl_peer.escript server [--port N] [--port-file F] [--script F] [--seeds S1 S2] [--quiet]
%%       the game server on 127.0.0.1 ({packet, raw}: its own framing, so faults can split bytes).
%%       Prints "listening PORT"; serves many connections until stdin closes or SIGTERM. Connection
%%       C (from 1) sends the handshake [0][0][S1 + C - 1][S2 + C - 1] (defaults 1001, 2002), then
%%       prints one line per client frame, "req C CMD SERIAL key=value..." (not with --quiet, for
%%       timings without a pipe write per request), and answers from the
%%       script (file:consult): {handshake, split} (1 + 9 bytes), {handshake, {with_pushes, N}}
%%       (N pushes in the handshake's write), {handshake, none} (never sent), {handshake, close}
%%       (the link closed instead) and {"cmd", [Action...]}; a command without a rule gets [echo].
%%       {{handshake, C}, Form} and {{"cmd", C}, [Action...]} apply to connection C alone and come
%%       before the general rule. Actions: echo (r_ok with the request's plain entries), ok, {ok, "msg"}, err,
%%       silence, {delay, Ms}, {push, "cmd"}, {push, "cmd", [{"key", Value}]}, {pushes, N} (N in
%%       one write), {bigpush, Bytes}, badcrc, badzip, zero, flagonly, trickle, stopread, cut
%%       (half a reply, then close), reset, close. Events print as "conn C open|closed",
%%       "stopped C", "cut C", "reset C", "bad C why".
%%   erl_peer.escript rawecho [--port N] [--port-file F]
%%       echoes {packet, 2} packets; prints "listening PORT".
%%   erl_peer.escript client PORT N K   N "echo" requests to the server with K in flight;
%%       prints "client N replies in US us".
%%
%% The key-stream offsets come from content/net/keystream.json (or $ORVANE_KEYSTREAM).
-mode(compile).

-define(MASK, 123459876).
-define(A, 16807).
-define(Q, 127773).
-define(R, 2836).
-define(M, 2147483647).

main(["fixtures"]) -> fixtures();
main(["decode"]) -> each_line(fun(Hex) -> decode_line(unhex(Hex)) end);
main(["blocks", N | Seeds]) -> [blocks(list_to_integer(S), list_to_integer(N)) || S <- Seeds], ok;
main(["unframe", S1, _S2]) -> unframe(list_to_integer(S1));
main(["serverframes", _S1, S2]) -> serverframes(list_to_integer(S2));
main(["bench", N]) -> bench(list_to_integer(N));
main(["server" | Args]) -> server(options(Args, defaults()));
main(["rawecho" | Args]) -> rawecho(options(Args, defaults()));
main(["client", Port, N, K]) -> client(list_to_integer(Port), list_to_integer(N), list_to_integer(K));
main(_) ->
    io:format(standard_error, "usage: erl_peer.escript fixtures|decode|blocks|unframe|serverframes|bench|server|rawecho|client~n", []),
    halt(2).

%% ---------------------------------------------------------------------------------------------
%% Fixture table

fixtures() ->
    Nested = [
        {"small_int_0", 0}, {"small_int_255", 255}, {"int_256", 256}, {"int_minus_1", -1},
        {"int_max", 2147483647}, {"int_min", -2147483648},
        {"big_4_pos", 1 bsl 31}, {"big_4_neg", -(1 bsl 31) - 1},
        {"big_5_pos", 1 bsl 32}, {"big_5_neg", -(1 bsl 32)},
        {"big_6_pos", 1 bsl 40}, {"big_6_neg", -(1 bsl 40) - 5},
        {"big_7_pos", 1 bsl 48}, {"big_7_neg", -(1 bsl 48)},
        {"big_8_pos", (1 bsl 63) - 1}, {"big_8_neg", -(1 bsl 56) - 7},
        {"big_8_min", -(1 bsl 63)},
        {"big_8_over", 1 bsl 63}, {"big_9", 1 bsl 64},
        {"atom", abc}, {"atom_empty", ''}, {"atom_latin1", 'caf', [233]},
        {"nil", []},
        {"string_bytes", "abc"}, {"string_nul_first", [0, 1, 2]},
        {"list_mixed", [1, abc, 300]}, {"list_unicode", [20013, 25991]},
        {"list_astral", [128512]}, {"list_nested", [1, {b, []}]},
        {"list_improper", [1 | 2]},
        {"tuple_empty", {}}, {"tuple_small", {1, abc, "xy"}},
        {"tuple_255", list_to_tuple(lists:duplicate(255, 1))},
        {"tuple_256", list_to_tuple(lists:duplicate(256, 1))},
        {"tuple_nested", {a, [1, {b, []}], {}}},
        {"tuple_depth_128", deep(128)}, {"tuple_depth_129", deep(129)},
        {"tuple_binary", {<<1, 2>>}}, {"tuple_float", {1.5}},
        {"binary_standard", <<1, 2, 3>>}, {"float", 1.5}
    ],
    lists:foreach(fun nested_row/1, Nested),
    %% Small bigs never come out of term_to_binary; the server may still send them.
    lists:foreach(fun({Name, V, N}) -> row(Name, "nested", V, small_big(V, N)) end,
                  [{"big_1_pos", 200, 1}, {"big_1_neg", -200, 1},
                   {"big_2_pos", 300, 2}, {"big_2_neg", -300, 2},
                   {"big_3_pos", 70000, 3}, {"big_3_neg", -70000, 3}]),
    Values = [
        {"v_byte", 7, simple_value(7)},
        {"v_int", -300, simple_value(-300)},
        {"v_string", "abc", string_value(<<"abc">>)},
        {"v_string_empty", "", string_value(<<>>)},
        {"v_string_utf8", "zh", string_value(<<228, 184, 173, 230, 150, 135>>)},
        {"v_binary", <<1, 2, 255>>, binary_value(<<1, 2, 255>>)},
        {"v_long_small", -300, long_value(small_big(-300, 2))},
        {"v_long_big", 1 bsl 40, long_value(std(1 bsl 40))},
        {"v_atom", ok, composite_value(ok)},
        {"v_nil", [], composite_value([])},
        {"v_tuple", {ok, 1, "ab"}, composite_value({ok, 1, "ab"})},
        {"v_list", [1, abc], composite_value([1, abc])},
        {"v_tuple_binary", {<<1, 2>>}, composite_value({<<1, 2>>})}
    ],
    lists:foreach(fun({Name, T, Bytes}) -> row(Name, "value", T, Bytes) end, Values).

nested_row({Name, Atom, Extra}) ->
    T = list_to_atom(atom_to_list(Atom) ++ Extra),
    row(Name, "nested", T, std(T));
nested_row({Name, T}) ->
    row(Name, "nested", T, std(T)).

row(Name, Kind, Term, Bytes) ->
    TermText = lists:flatten(io_lib:format("~w", [Term])),
    Shown = case length(TermText) > 60 of true -> lists:sublist(TermText, 57) ++ "..."; false -> TermText end,
    Line = io_lib:format("~s\t~s\t~ts\t~s~n", [Name, Kind, Shown, hex(Bytes)]),
    file:write(standard_io, unicode:characters_to_binary(Line)).

%% The standard form without the version byte.
std(T) ->
    <<131, Rest/binary>> = term_to_binary(T, [{minor_version, 1}]),
    Rest.

deep(1) -> {};
deep(N) -> {deep(N - 1)}.

small_big(V, N) ->
    Sign = case V < 0 of true -> 1; false -> 0 end,
    Bytes = <<110, N, Sign, (abs(V)):N/little-unit:8>>,
    V = binary_to_term(<<131, Bytes/binary>>),
    Bytes.

simple_value(V) -> S = std(V), <<(byte_size(S)):16, S/binary>>.
string_value(S) -> <<(byte_size(S) + 1):16, 107, S/binary>>.
binary_value(B) -> <<(byte_size(B) + 1):16, 109, B/binary>>.
long_value(B) -> <<(byte_size(B)):16, B/binary>>.
composite_value(T) -> B = term_to_binary(T, [{minor_version, 1}]), <<(byte_size(B)):16, B/binary>>.

%% ---------------------------------------------------------------------------------------------
%% The server's dialect of the client's writer forms

decode_line(Bin) ->
    Text = try
        {Cmd, Entries} = decode_msg(Bin),
        lists:flatten([Cmd | [[" ", key_text(K), "=", fmt(V)] || {K, V} <- Entries]])
    catch
        throw:Why -> "error:" ++ Why;
        _:Why -> lists:flatten(io_lib:format("error:~p", [Why]))
    end,
    file:write(standard_io, iolist_to_binary([Text, "\n"])).

decode_msg(Bin) ->
    {Cmd, Rest} = key(Bin),
    {binary_to_list(Cmd), entries(Rest, [])}.

key(<<0, R/binary>>) -> {none, R};
key(<<N, K:N/binary, R/binary>>) -> {K, R};
key(_) -> throw("key").

key_text(none) -> "~";
key_text(K) -> binary_to_list(K).

entries(<<>>, Acc) -> lists:reverse(Acc);
entries(Bin, Acc) ->
    {K, R1} = key(Bin),
    {V, R2} = value(R1),
    entries(R2, [{K, V} | Acc]).

%% Composites carry no length and no version byte; simple values carry [u16 L].
value(<<T, _/binary>> = B) when T =:= 100; T =:= 104; T =:= 105; T =:= 106; T =:= 108 ->
    {V, R} = composite(B),
    standard_check(V, B, R),
    {V, R};
value(<<L:16, T, R/binary>>) -> simple(L - 1, T, R);
value(_) -> throw("value").

simple(1, 97, <<V, R/binary>>) -> {V, R};
simple(4, 98, <<V:32/signed, R/binary>>) -> {V, R};
simple(N, 107, R) -> <<S:N/binary, R2/binary>> = R, {{str, S}, R2};
simple(N, 109, R) -> <<S:N/binary, R2/binary>> = R, {{bin, S}, R2};
simple(N, 110, <<M, Sign, Mag:M/little-unit:8, R2/binary>> = R) when N =:= M + 2 ->
    V = case Sign of 1 -> -Mag; 0 -> Mag end,
    %% After its length the long is the standard form.
    V = binary_to_term(<<131, 110, (binary:part(R, 0, N))/binary>>),
    {V, R2};
simple(N, T, _) -> throw(lists:flatten(io_lib:format("simple ~p ~p", [N, T]))).

composite(<<106, R/binary>>) -> {nil, R};
composite(<<100, N:16, Name:N/binary, R/binary>>) -> {{atom, Name}, R};
composite(<<104, N, R/binary>>) -> {Es, R2} = elements(N, R, []), {{tuple, Es}, R2};
composite(<<105, N:32, R/binary>>) -> {Es, R2} = elements(N, R, []), {{tuple, Es}, R2};
composite(<<108, N:32, R/binary>>) ->
    {Es, R2} = elements(N, R, []),
    case R2 of
        <<106, R3/binary>> -> {{list, Es}, R3};
        _ -> throw("list tail")
    end;
composite(_) -> throw("composite").

elements(0, R, Acc) -> {lists:reverse(Acc), R};
elements(N, R, Acc) -> {V, R2} = value(R), elements(N - 1, R2, [V | Acc]).

%% Atoms, nil and tuples and lists of those are written in the standard form: binary_to_term must
%% read them to the same term.
standard_check(V, B, R) ->
    case pure(V) of
        true ->
            Used = binary:part(B, 0, byte_size(B) - byte_size(R)),
            case binary_to_term(<<131, Used/binary>>) =:= to_term(V) of
                true -> ok;
                false -> throw("binary_to_term differs")
            end;
        false -> ok
    end.

pure(nil) -> true;
pure({atom, _}) -> true;
pure({tuple, Es}) -> lists:all(fun pure/1, Es);
pure({list, Es}) -> lists:all(fun pure/1, Es);
pure(_) -> false.

to_term(nil) -> [];
to_term({atom, Name}) -> binary_to_atom(Name, latin1);
to_term({tuple, Es}) -> list_to_tuple([to_term(E) || E <- Es]);
to_term({list, Es}) -> [to_term(E) || E <- Es].

fmt(V) when is_integer(V) -> integer_to_list(V);
fmt(nil) -> "[]";
fmt({atom, Name}) -> binary_to_list(unicode:characters_to_binary(Name, latin1, utf8));
fmt({str, S}) -> ["\"", binary_to_list(S), "\""];
fmt({bin, B}) -> ["<<", join([integer_to_list(X) || X <- binary_to_list(B)]), ">>"];
fmt({list, Es}) -> ["[", join([fmt(E) || E <- Es]), "]"];
fmt({tuple, Es}) -> ["{", join([fmt(E) || E <- Es]), "}"].

join(Items) -> lists:join(",", Items).

%% ---------------------------------------------------------------------------------------------
%% Key streams and frames

offsets() ->
    Path = case os:getenv("ORVANE_KEYSTREAM") of
        false -> filename:join([filename:dirname(escript:script_name()), "..", "..",
                                "content", "net", "keystream.json"]);
        P -> P
    end,
    {ok, Json} = file:read_file(Path),
    {match, [List]} = re:run(Json, "\"offsets\"\\s*:\\s*\\[([^\\]]*)\\]", [{capture, all_but_first, list}]),
    Offs = [list_to_integer(string:trim(X)) || X <- string:split(List, ",", all)],
    8 = length(Offs),
    true = lists:all(fun(O) -> O > 0 end, Offs),
    Offs.

w32(X) -> ((X + 16#80000000) band 16#FFFFFFFF) - 16#80000000.

step(X0) ->
    X = w32(X0 bxor ?MASK),
    K = X div ?Q,
    X2 = w32(?A * (X - K * ?Q) - ?R * K),
    case X2 < 0 of true -> w32(X2 + ?M); false -> X2 end.

new_state(Seed) ->
    {State, _} = lists:mapfoldl(fun(O, Prev) -> W = step(w32(Prev + O)), {W, W} end,
                                Seed, offsets()),
    State.

next_block(State) ->
    New = [step(W) || W <- State],
    {<< <<W:32/signed-big>> || W <- New >>, New}.

xor_block(Data, Block) ->
    BlockList = binary_to_list(Block),
    list_to_binary(xor_bytes(binary_to_list(Data), BlockList, BlockList)).

xor_bytes([], _, _) -> [];
xor_bytes(D, [], Full) -> xor_bytes(D, Full, Full);
xor_bytes([D | Ds], [B | Bs], Full) -> [D bxor B | xor_bytes(Ds, Bs, Full)].

blocks(Seed, N) ->
    lists:foldl(fun(_, S) -> {B, S2} = next_block(S), io:put_chars([hex(B), "\n"]), S2 end,
                new_state(Seed), lists:seq(1, N)).

unframe(Seed) ->
    put(state, new_state(Seed)),
    each_line(fun(Hex) ->
        <<L:16, Flag, Body:(L - 1)/binary>> = unhex(Hex),
        Plain = case Flag band 8 of
            0 -> Body;
            _ -> {Block, S2} = next_block(get(state)), put(state, S2), xor_block(Body, Block)
        end,
        Inflated = case Flag band 2 of 0 -> Plain; _ -> zlib:uncompress(Plain) end,
        case Flag band 4 of
            0 ->
                io:format("flag=~w ", [Flag]), decode_line(Inflated);
            _ ->
                <<Crc:32, Msg/binary>> = Inflated,
                case erlang:adler32(Msg) of
                    Crc -> io:format("flag=~w ", [Flag]), decode_line(Msg);
                    _ -> io:format("flag=~w crc error~n", [Flag])
                end
        end
    end).

%% Server messages: simple values behind their length, composites behind [u16 L][131].
server_value(V) when is_integer(V) -> simple_value(V);
server_value({str, S}) -> string_value(S);
server_value({bin, B}) -> binary_value(B);
server_value(T) -> composite_value(T).

server_msg(Cmd, Entries) ->
    iolist_to_binary([server_key(Cmd) | [[server_key(K), server_value(V)] || {K, V} <- Entries]]).

server_key(none) -> <<0>>;
server_key(K) -> <<(byte_size(K)), K/binary>>.

server_frame(Flag, Msg, BadCrc) ->
    Body0 = case Flag band 2 of 0 -> Msg; _ -> zlib:compress(Msg) end,
    Body1 = case Flag band 4 of
        0 -> Body0;
        _ -> Crc = erlang:adler32(Body0) + case BadCrc of true -> 1; false -> 0 end,
             <<Crc:32, Body0/binary>>
    end,
    Body = case Flag band 8 of
        0 -> Body1;
        _ -> {Block, S2} = next_block(get(state)), put(state, S2), xor_block(Body1, Block)
    end,
    <<(byte_size(Body) + 1):16, Flag, Body/binary>>.

serverframes(Seed) ->
    put(state, new_state(Seed)),
    Long = list_to_binary(lists:duplicate(100, $x)),
    Frames = [
        {13, server_msg(<<"r_ok">>, [{none, 1}, {<<"msg">>, {str, <<"ok">>}}, {<<"data">>, {ok, [1, 2, 3], abc}}]), false},
        {11, server_msg(<<"notice">>, [{<<"text">>, {str, Long}}, {<<"ids">>, lists:seq(300, 320)}]), false},
        {1, server_msg(<<"r_ok">>, [{none, 2}]), false},
        {13, server_msg(<<"r_ok">>, [{none, 3}]), false},
        {13, server_msg(<<"r_ok">>, [{none, 4}]), true},
        {13, server_msg(<<"r_ok">>, [{none, 5}, {<<"big">>, 1 bsl 40}]), false}
    ],
    lists:foreach(fun({Flag, Msg, Bad}) -> io:put_chars([hex(server_frame(Flag, Msg, Bad)), "\n"]) end, Frames).

%% ---------------------------------------------------------------------------------------------
%% Game server

defaults() -> #{port => 0, port_file => none, script => none, seeds => {1001, 2002}, quiet => false}.

options([], M) -> M;
options(["--port", P | R], M) -> options(R, M#{port => list_to_integer(P)});
options(["--port-file", F | R], M) -> options(R, M#{port_file => F});
options(["--script", F | R], M) -> options(R, M#{script => F});
options(["--quiet" | R], M) -> options(R, M#{quiet => true});
options(["--seeds", A, B | R], M) -> options(R, M#{seeds => {list_to_integer(A), list_to_integer(B)}});
options([X | _], _) -> io:format(standard_error, "unknown option ~s~n", [X]), halt(2).

line(IoList) -> file:write(standard_io, iolist_to_binary([IoList, "\n"])).

%% Listens, announces the port, then serves until stdin closes.
listen(Opts, Packet) ->
    {ok, L} = gen_tcp:listen(maps:get(port, Opts), [binary, {packet, Packet}, {active, false}, {reuseaddr, true},
                                                    {ip, {127, 0, 0, 1}}, {backlog, 128}, {nodelay, true}]),
    {ok, Port} = inet:port(L),
    case maps:get(port_file, Opts) of
        none -> ok;
        F -> ok = file:write_file(F ++ ".tmp", integer_to_list(Port)), ok = file:rename(F ++ ".tmp", F)
    end,
    line(["listening ", integer_to_list(Port)]),
    L.

serve_until_stdin_closes() ->
    Main = self(),
    spawn(fun() -> watch_stdin(Main) end),
    receive stdin_closed -> halt(0) end.

watch_stdin(Main) ->
    case io:get_line("") of
        eof -> Main ! stdin_closed;
        {error, _} -> Main ! stdin_closed;
        _ -> watch_stdin(Main)
    end.

accept(L, Serve, N) ->
    {ok, S} = gen_tcp:accept(L),
    Pid = spawn(fun() -> receive go -> Serve(S, N) end end),
    ok = gen_tcp:controlling_process(S, Pid),
    Pid ! go,
    accept(L, Serve, N + 1).

server(Opts) ->
    Script = case maps:get(script, Opts) of
        none -> [];
        F -> {ok, Terms} = file:consult(F), Terms
    end,
    L = listen(Opts, raw),
    {A, B} = maps:get(seeds, Opts),
    Quiet = maps:get(quiet, Opts),
    spawn(fun() -> accept(L, fun(S, N) -> put(quiet, Quiet), conn(S, N, Script, {w32(A + N - 1), w32(B + N - 1)}) end, 1) end),
    serve_until_stdin_closes().

conn(S, N, Script, {SendSeed, RecvSeed}) ->
    put(conn, N),
    %% Client frames are scrambled with the client's send stream, ours with its receive stream.
    put(rx, new_state(SendSeed)),
    put(state, new_state(RecvSeed)),
    line(io_lib:format("conn ~w open ~w ~w", [N, SendSeed, RecvSeed])),
    Hello = <<0, 0, SendSeed:32/signed, RecvSeed:32/signed>>,
    Form = case lists:keyfind({handshake, N}, 1, Script) of
        {_, F} -> F;
        false -> proplists:get_value(handshake, Script)
    end,
    case Form of
        none ->
            line(io_lib:format("handshake ~w withheld", [N]));
        close ->
            gen_tcp:close(S),
            line(io_lib:format("conn ~w closed", [N])),
            exit(normal);
        split ->
            <<H1:1/binary, H2/binary>> = Hello,
            ok = gen_tcp:send(S, H1), timer:sleep(100), ok = gen_tcp:send(S, H2);
        {with_pushes, K} ->
            ok = gen_tcp:send(S, [Hello | burst(K)]);
        _ ->
            ok = gen_tcp:send(S, Hello)
    end,
    conn_loop(S, Script, <<>>).

conn_loop(S, Script, Buf) ->
    case Buf of
        <<L:16, Frame:L/binary, Rest/binary>> ->
            client_frame(S, Script, Frame),
            conn_loop(S, Script, Rest);
        _ ->
            case gen_tcp:recv(S, 0) of
                {ok, Data} -> conn_loop(S, Script, <<Buf/binary, Data/binary>>);
                {error, _} -> line(io_lib:format("conn ~w closed", [get(conn)])), gen_tcp:close(S)
            end
    end.

%% One frame from the client: unscrambled, inflated, checked, decoded, printed, answered.
client_frame(_, _, <<>>) -> ok;
client_frame(_, _, <<_Flag>>) -> ok;
client_frame(S, Script, <<Flag, Body/binary>>) ->
    try
        Plain = case Flag band 8 of
            0 -> Body;
            _ -> {Block, S2} = next_block(get(rx)), put(rx, S2), xor_block(Body, Block)
        end,
        Inflated = case Flag band 2 of 0 -> Plain; _ -> zlib:uncompress(Plain) end,
        Msg = case Flag band 4 of
            0 -> Inflated;
            _ -> <<Crc:32, M/binary>> = Inflated,
                 case erlang:adler32(M) of Crc -> M; _ -> throw("crc") end
        end,
        {Cmd, Entries} = decode_msg(Msg),
        Serial = case lists:keyfind(none, 1, Entries) of {none, V} when is_integer(V) -> V; _ -> 0 end,
        Plainentries = [{K, V} || {K, V} <- Entries, K =/= none],
        get(quiet) =:= true orelse
            line(["req ", integer_to_list(get(conn)), " ", Cmd, " ", integer_to_list(Serial),
                  [[" ", key_text(K), "=", fmt(V)] || {K, V} <- Plainentries]]),
        Actions = case lists:keyfind({Cmd, get(conn)}, 1, Script) of
            {_, Own} -> Own;
            false ->
                case lists:keyfind(Cmd, 1, [R || R = {C, _} <- Script, is_list(C)]) of
                    {_, As} -> As;
                    false -> [echo]
                end
        end,
        lists:foreach(fun(A) -> act(S, {Serial, Plainentries}, A) end, Actions)
    catch
        throw:Why -> line(io_lib:format("bad ~w ~s", [get(conn), Why]));
        error:Why -> line(io_lib:format("bad ~w ~p", [get(conn), Why]))
    end.

reply(Cmd, {Serial, _}, Extra) -> server_msg(Cmd, [{none, Serial} | Extra]).

frame(Msg) -> server_frame(13, Msg, false).

push_msg(Cmd, Entries) -> server_msg(list_to_binary(Cmd), [{list_to_binary(K), value_of(V)} || {K, V} <- Entries]).

value_of({str, S}) -> {str, unicode:characters_to_binary(S)};
value_of(V) -> V.

burst(K) -> [frame(push_msg("burst", [{"i", I}])) || I <- lists:seq(1, K)].

%% The request's own entries, as far as they go back as values.
mirror(Entries) -> [{K, V} || {K, V} <- Entries, is_integer(V) orelse element(1, V) =:= str].

act(S, Ctx = {_, Entries}, echo) -> ok = gen_tcp:send(S, frame(reply(<<"r_ok">>, Ctx, mirror(Entries))));
act(S, Ctx, ok) -> ok = gen_tcp:send(S, frame(reply(<<"r_ok">>, Ctx, [])));
act(S, Ctx, {ok, Text}) -> ok = gen_tcp:send(S, frame(reply(<<"r_ok">>, Ctx, [{<<"msg">>, value_of({str, Text})}])));
act(S, Ctx, err) -> ok = gen_tcp:send(S, frame(reply(<<"r_err">>, Ctx, [])));
act(_, _, silence) -> ok;
act(_, _, {delay, Ms}) -> timer:sleep(Ms);
act(S, _, {push, Cmd}) -> ok = gen_tcp:send(S, frame(push_msg(Cmd, [])));
act(S, _, {push, Cmd, Entries}) -> ok = gen_tcp:send(S, frame(push_msg(Cmd, Entries)));
act(S, _, {pushes, K}) -> ok = gen_tcp:send(S, burst(K));
act(S, _, {bigpush, Bytes}) ->
    Text = list_to_binary([$a + I rem 26 || I <- lists:seq(1, Bytes)]),
    ok = gen_tcp:send(S, frame(server_msg(<<"big">>, [{<<"text">>, {str, Text}}])));
act(S, Ctx, badcrc) -> ok = gen_tcp:send(S, server_frame(13, reply(<<"r_ok">>, Ctx, []), true));
act(S, _, badzip) ->
    Body = <<"this is not a zlib stream">>,
    {Block, S2} = next_block(get(state)), put(state, S2),
    Scrambled = xor_block(Body, Block),
    ok = gen_tcp:send(S, <<(byte_size(Scrambled) + 1):16, 11, Scrambled/binary>>);
act(S, _, zero) -> ok = gen_tcp:send(S, <<0, 0>>);
act(S, _, flagonly) -> ok = gen_tcp:send(S, <<0, 1, 13>>);
act(S, Ctx, trickle) ->
    lists:foreach(fun(B) -> ok = gen_tcp:send(S, <<B>>), timer:sleep(5) end,
                  binary_to_list(frame(reply(<<"r_ok">>, Ctx, []))));
act(_, _, stopread) ->
    line(io_lib:format("stopped ~w", [get(conn)])),
    receive never -> ok end;
act(S, Ctx, cut) ->
    F = frame(reply(<<"r_ok">>, Ctx, [{<<"text">>, {str, list_to_binary(lists:duplicate(200, $c))}}])),
    ok = gen_tcp:send(S, binary:part(F, 0, byte_size(F) div 2)),
    gen_tcp:close(S),
    line(io_lib:format("cut ~w", [get(conn)])),
    exit(normal);
act(S, _, reset) ->
    ok = inet:setopts(S, [{linger, {true, 0}}]),
    gen_tcp:close(S),
    line(io_lib:format("reset ~w", [get(conn)])),
    exit(normal);
act(S, _, close) ->
    gen_tcp:close(S),
    line(io_lib:format("conn ~w closed", [get(conn)])),
    exit(normal).

rawecho(Opts) ->
    L = listen(Opts, 2),
    spawn(fun() -> accept(L, fun raw_loop/2, 1) end),
    serve_until_stdin_closes().

raw_loop(S, N) ->
    case gen_tcp:recv(S, 0) of
        {ok, Data} -> ok = gen_tcp:send(S, Data), raw_loop(S, N);
        {error, _} -> gen_tcp:close(S)
    end.

%% The client side: N "echo" requests with K in flight, each reply unscrambled, checked, decoded.
client(Port, N, K) ->
    {ok, S} = gen_tcp:connect({127, 0, 0, 1}, Port, [binary, {packet, raw}, {active, false}, {nodelay, true}]),
    {ok, <<_, _, SendSeed:32/signed, RecvSeed:32/signed>>} = gen_tcp:recv(S, 10),
    put(state, new_state(SendSeed)),
    put(rx, new_state(RecvSeed)),
    T0 = erlang:monotonic_time(microsecond),
    First = min(K, N),
    ok = gen_tcp:send(S, [echo_frame(I) || I <- lists:seq(1, First)]),
    client_loop(S, N, First, 0, <<>>),
    T1 = erlang:monotonic_time(microsecond),
    io:format("client ~w replies in ~w us~n", [N, T1 - T0]),
    gen_tcp:close(S).

echo_frame(I) ->
    Msg = <<4, "echo", 0, 5:16, 98, I:32/signed>>,
    Body = <<(erlang:adler32(Msg)):32, Msg/binary>>,
    {Block, S2} = next_block(get(state)), put(state, S2),
    <<(byte_size(Body) + 1):16, 13, (xor_block(Body, Block))/binary>>.

client_loop(_, N, _, N, _) -> ok;
client_loop(S, N, Sent, Got, Buf) ->
    case Buf of
        <<L:16, Flag, Body:(L - 1)/binary, Rest/binary>> ->
            {Block, R2} = next_block(get(rx)), put(rx, R2),
            13 = Flag,
            <<Crc:32, Msg/binary>> = xor_block(Body, Block),
            Crc = erlang:adler32(Msg),
            {"r_ok", _} = decode_msg(Msg),
            Sent2 = case Sent < N of
                true -> ok = gen_tcp:send(S, echo_frame(Sent + 1)), Sent + 1;
                false -> Sent
            end,
            client_loop(S, N, Sent2, Got + 1, Rest);
        _ ->
            {ok, Data} = gen_tcp:recv(S, 0),
            client_loop(S, N, Sent, Got, <<Buf/binary, Data/binary>>)
    end.

%% ---------------------------------------------------------------------------------------------
%% Measurement

bench_term() ->
    Rec = fun(I) -> {item, I, I * 100003, [I, I + 1, I + 2], {name, "abcdefgh"}, [{k, I}, {v, -I}]} end,
    [Rec(I) || I <- lists:seq(1, 720)].

bench(N) ->
    T = bench_term(),
    Bin = term_to_binary(T, [{minor_version, 1}]),
    io:put_chars([hex(Bin), "\n"]),
    {DecUs, _} = timer:tc(fun() -> loop(N, fun() -> binary_to_term(Bin) end) end),
    {EncUs, _} = timer:tc(fun() -> loop(N, fun() -> term_to_binary(T, [{minor_version, 1}]) end) end),
    io:format("decode_ns ~w~nencode_ns ~w~n", [DecUs * 1000 div N, EncUs * 1000 div N]).

loop(0, _) -> ok;
loop(N, F) -> F(), loop(N - 1, F).

%% ---------------------------------------------------------------------------------------------
%% Hex lines

each_line(F) ->
    case io:get_line("") of
        eof -> ok;
        Line ->
            case string:trim(Line) of
                "" -> ok;
                Hex -> F(Hex)
            end,
            each_line(F)
    end.

hex(Bin) -> [io_lib:format("~2.16.0B", [X]) || <<X>> <= Bin].

unhex(Hex) -> << <<(list_to_integer([A, B], 16))>> || <<A, B>> <= list_to_binary(Hex) >>.
