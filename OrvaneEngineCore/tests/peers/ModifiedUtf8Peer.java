// Java's DataOutputStream.writeUTF / DataInputStream.readUTF as a peer for the modified UTF-8
// codec. Texts travel as lines of hex: UTF-16 units as four hex digits each, payload bytes as two.
//
//   java ModifiedUtf8Peer.java encode   stdin: unit lines;    stdout: payload lines (no u16 count)
//   java ModifiedUtf8Peer.java decode   stdin: payload lines; stdout: unit lines
//   java ModifiedUtf8Peer.java bench FILE ROUNDS
//       FILE holds unit lines; times ROUNDS passes of writeUTF over all texts, then of readUTF,
//       inside the JVM after a warm-up; prints "write_ns_per_text read_ns_per_text bytes_per_pass"
import java.io.*;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.util.*;

public class ModifiedUtf8Peer {
    static String unitsFromHex(String line) {
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i + 4 <= line.length(); i += 4) sb.append((char) Integer.parseInt(line.substring(i, i + 4), 16));
        return sb.toString();
    }

    static String hexOfUnits(String s) {
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < s.length(); i++) sb.append(String.format("%04x", (int) s.charAt(i)));
        return sb.toString();
    }

    static byte[] bytesFromHex(String line) {
        byte[] b = new byte[line.length() / 2];
        for (int i = 0; i < b.length; i++) b[i] = (byte) Integer.parseInt(line.substring(2 * i, 2 * i + 2), 16);
        return b;
    }

    static String hexOfBytes(byte[] b, int from) {
        StringBuilder sb = new StringBuilder();
        for (int i = from; i < b.length; i++) sb.append(String.format("%02x", b[i] & 0xFF));
        return sb.toString();
    }

    public static void main(String[] args) throws Exception {
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.US_ASCII));
        PrintStream out = new PrintStream(new BufferedOutputStream(System.out), false, "US-ASCII");
        switch (args[0]) {
            case "encode": {
                String line;
                while ((line = in.readLine()) != null) {
                    ByteArrayOutputStream bos = new ByteArrayOutputStream();
                    new DataOutputStream(bos).writeUTF(unitsFromHex(line.trim()));
                    out.println(hexOfBytes(bos.toByteArray(), 2));
                }
                break;
            }
            case "decode": {
                String line;
                while ((line = in.readLine()) != null) {
                    byte[] payload = bytesFromHex(line.trim());
                    byte[] framed = new byte[payload.length + 2];
                    framed[0] = (byte) (payload.length >> 8);
                    framed[1] = (byte) payload.length;
                    System.arraycopy(payload, 0, framed, 2, payload.length);
                    try {
                        out.println(hexOfUnits(new DataInputStream(new ByteArrayInputStream(framed)).readUTF()));
                    } catch (UTFDataFormatException e) {
                        out.println("error");
                    }
                }
                break;
            }
            case "bench": {
                List<String> texts = new ArrayList<>();
                for (String line : Files.readAllLines(Paths.get(args[1]), StandardCharsets.US_ASCII))
                    texts.add(unitsFromHex(line.trim()));
                int rounds = Integer.parseInt(args[2]);
                ByteArrayOutputStream bos = new ByteArrayOutputStream(1 << 20);
                DataOutputStream dos = new DataOutputStream(bos);
                for (String t : texts) dos.writeUTF(t);
                byte[] encoded = bos.toByteArray();
                long sink = 0;
                for (int warm = 0; warm < Math.max(rounds / 2, 20); warm++) {
                    bos.reset();
                    for (String t : texts) dos.writeUTF(t);
                    DataInputStream dis = new DataInputStream(new ByteArrayInputStream(encoded));
                    for (int i = 0; i < texts.size(); i++) sink += dis.readUTF().length();
                }
                long t0 = System.nanoTime();
                for (int r = 0; r < rounds; r++) {
                    bos.reset();
                    for (String t : texts) dos.writeUTF(t);
                }
                long t1 = System.nanoTime();
                for (int r = 0; r < rounds; r++) {
                    DataInputStream dis = new DataInputStream(new ByteArrayInputStream(encoded));
                    for (int i = 0; i < texts.size(); i++) sink += dis.readUTF().length();
                }
                long t2 = System.nanoTime();
                double n = (double) rounds * texts.size();
                out.println((t1 - t0) / n + " " + (t2 - t1) / n + " " + encoded.length + (sink == 42 ? " " : ""));
                break;
            }
            default:
                throw new IllegalArgumentException(args[0]);
        }
        out.flush();
    }
}
