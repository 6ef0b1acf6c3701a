// A WebSocket client on a bare TCP socket, for tests that must control what a browser would not let them:
// stop reading, send any text, watch the close. Text frames only; frames from a client are masked.
import crypto from 'node:crypto';
import net from 'node:net';

/** Frames as a page takes them: each {"id", "part"} slice joined, in order, into the answer {"id", "ok"} that follows. */
export function joinParts(frames) {
  const held = new Map();
  const out = [];
  for (const frame of frames) {
    if (frame && 'part' in frame) {
      if (!held.has(frame.id)) held.set(frame.id, []);
      held.get(frame.id).push(...frame.part);
      continue;
    }
    if (frame && held.has(frame.id) && Array.isArray(frame.ok)) {
      out.push({ ...frame, ok: [...held.get(frame.id), ...frame.ok] });
      held.delete(frame.id);
      continue;
    }
    out.push(frame);
  }
  return out;
}

export function openRawSocket(host, label = 'main', { pathAndQuery } = {}) {
  const target = pathAndQuery ?? `/ipc?label=${encodeURIComponent(label)}&token=${host.token}`;
  return new Promise((resolve, reject) => {
    const socket = net.connect(host.port, '127.0.0.1');
    const key = crypto.randomBytes(16).toString('base64');
    let buffer = Buffer.alloc(0);
    let upgraded = false;
    const client = {
      socket,
      messages: [],
      closeCode: null,
      closed: false,
      send(text) {
        const payload = Buffer.from(text, 'utf8');
        const mask = crypto.randomBytes(4);
        let head;
        if (payload.length < 126) {
          head = Buffer.from([0x81, 0x80 | payload.length]);
        } else if (payload.length < 65536) {
          head = Buffer.alloc(4);
          head[0] = 0x81;
          head[1] = 0x80 | 126;
          head.writeUInt16BE(payload.length, 2);
        } else {
          head = Buffer.alloc(10);
          head[0] = 0x81;
          head[1] = 0x80 | 127;
          head.writeBigUInt64BE(BigInt(payload.length), 2);
        }
        for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i & 3];
        socket.write(Buffer.concat([head, mask, payload]));
      },
      /**
       * The frames received so far, arrays of batched frames taken apart, and a large answer that came in parts
       * joined into the one answer that closes it, as the page's bridge does; parts of an unfinished answer are
       * left out.
       */
      frames() {
        return joinParts(
          client.messages.flatMap((m) => {
            const value = JSON.parse(m);
            return Array.isArray(value) ? value : [value];
          }),
        );
      },
      close() {
        socket.destroy();
      },
    };
    const parse = () => {
      for (;;) {
        if (buffer.length < 2) return;
        const opcode = buffer[0] & 0x0f;
        let length = buffer[1] & 0x7f;
        let offset = 2;
        if (length === 126) {
          if (buffer.length < 4) return;
          length = buffer.readUInt16BE(2);
          offset = 4;
        } else if (length === 127) {
          if (buffer.length < 10) return;
          length = Number(buffer.readBigUInt64BE(2));
          offset = 10;
        }
        if (buffer.length < offset + length) return;
        const payload = buffer.subarray(offset, offset + length);
        buffer = buffer.subarray(offset + length);
        if (opcode === 1) client.messages.push(payload.toString('utf8'));
        if (opcode === 8) client.closeCode = payload.length >= 2 ? payload.readUInt16BE(0) : 1005;
      }
    };
    socket.on('connect', () => {
      socket.write(
        `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n` +
          `Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: ${key}\r\n\r\n`,
      );
    });
    socket.on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      if (!upgraded) {
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0) return;
        const head = buffer.subarray(0, end).toString();
        buffer = buffer.subarray(end + 4);
        if (!head.startsWith('HTTP/1.1 101')) {
          socket.destroy();
          reject(new Error(`no upgrade: ${head.split('\r\n')[0]}`));
          return;
        }
        upgraded = true;
        resolve(client);
      }
      parse();
    });
    socket.on('close', () => {
      client.closed = true;
    });
    socket.on('error', (error) => {
      if (!upgraded) reject(error);
    });
  });
}
