#!/usr/bin/env python3
"""A local HTTPS server that stands in for the AI providers in tests.

It makes a test CA and a server certificate with openssl in its work folder, listens on
127.0.0.1, answers each request from a script file and appends every request to a log.

    ai_server.py --workdir DIR [--port N] [--host-name NAME] [--ca-dir DIR]
                 [--script FILE] [--log FILE]

--workdir   folder for the server's key and certificate (and the default script and log)
--port      port to listen on; 0 (the default) picks a free one
--host-name the one DNS name on the server certificate; by default the certificate is for
            IP 127.0.0.1 and DNS localhost
--ca-dir    folder of the CA that signs the server certificate (ca.pem, ca.key), made there
            when missing; default: the work folder. Point two servers at different CA folders
            to get a certificate the client does not trust.
--script    reply script (JSON), default WORKDIR/script.json, read anew for every request
--log       request log (JSON lines), default WORKDIR/requests.jsonl

When it listens it prints one JSON line on stdout and flushes it:
    {"port": 40123, "url": "https://127.0.0.1:40123", "ca_file": ".../ca.pem",
     "script": ".../script.json", "log": ".../requests.jsonl"}
It runs until it is terminated (SIGTERM or SIGINT) or the process that started it ends.

The script is a JSON object from request path (without the query) to a reply or a list of
replies. A key ending in "*" matches every path that starts with the rest of it; the key "*"
alone matches any path. Exact keys win over prefix keys, longer prefixes over shorter ones. With
a list, the n-th request to that key gets the n-th reply and the last one repeats; the counts
start again whenever the script's content changes. Write the script atomically (write a
temporary file, then rename it). A path without a reply gets 404.

A reply is an object with any of these members:
    status          HTTP status, default 200
    reason          reason phrase, default the standard one for the status
    headers         [[name, value], ...] or {name: value} sent after the server's own; a null
                    value sends nothing and keeps the server from adding that header
                    (["Content-Length", null]: the body runs until the connection closes)
    body            the body as a text, sent as UTF-8
    json            the body as a JSON value (used when "body" is absent)
    auto_translate  a prefix: the reply is a provider-shaped reply (OpenAI, Gemini or
                    OpenRouter, from the path) that translates every text of the request's
                    prompt as prefix + text; a prompt of plural texts (an array of
                    {"singular", "plural"} objects, the number of forms named in it as
                    "a list of exactly N translations") gets each singular mapped to its N
                    forms, prefix + "[i]" + singular for form i
    tokens          with auto_translate: [prompt, completion, total] (default [12, 8, 20]);
                    null leaves the usage out
    delay           seconds to wait before the status line
    trickle         seconds to wait before each byte of the body (the headers go at once)
    hang            true: read the request, log it and never answer
    drop            true: read the request, log it and close the connection without a reply

Each log line is {"method", "path" (with the query), "version" ("HTTP/1.1"), "headers"
([[name, value], ...] in arrival order), "body" (the raw body decoded as UTF-8)}. A request is
logged before it is answered.
"""

import argparse
import hashlib
import http.server
import json
import os
import re
import secrets
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time


def run_openssl(args, cwd):
    subprocess.run(["openssl"] + args, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def ensure_ca(ca_dir):
    os.makedirs(ca_dir, exist_ok=True)
    ca_pem = os.path.join(ca_dir, "ca.pem")
    ca_key = os.path.join(ca_dir, "ca.key")
    if not (os.path.exists(ca_pem) and os.path.exists(ca_key)):
        run_openssl(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-keyout", ca_key, "-out", ca_pem, "-days", "2",
                     "-subj", "/CN=Lingwell Test CA " + secrets.token_hex(4),
                     "-addext", "basicConstraints=critical,CA:TRUE",
                     "-addext", "keyUsage=critical,keyCertSign,cRLSign"], ca_dir)
    return ca_pem, ca_key


def make_server_cert(workdir, ca_pem, ca_key, host_name):
    key = os.path.join(workdir, "server.key")
    csr = os.path.join(workdir, "server.csr")
    pem = os.path.join(workdir, "server.pem")
    ext = os.path.join(workdir, "server.ext")
    san = ("DNS:" + host_name) if host_name else "IP:127.0.0.1,DNS:localhost"
    with open(ext, "w", encoding="ascii") as f:
        f.write("subjectAltName=" + san + "\n"
                "basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n")
    run_openssl(["req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", key, "-out", csr,
                 "-subj", "/CN=" + (host_name or "127.0.0.1")], workdir)
    run_openssl(["x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key,
                 "-set_serial", "0x" + secrets.token_hex(8), "-days", "2",
                 "-extfile", ext, "-out", pem], workdir)
    return pem, key


def prompt_of(path, request):
    if ":generateContent" in path:
        return request["contents"][0]["parts"][0]["text"]
    if path.endswith("/chat/completions"):
        return request["messages"][0]["content"]
    return request["input"]


def strings_of(prompt):
    # The prompt ends with the texts as a JSON array after an empty line; line feeds inside
    # the texts are escaped, so the last empty line is the array's start.
    start = prompt.rfind("\n\n")
    return json.loads(prompt[start + 2:] if start >= 0 else prompt)


def forms_asked(prompt):
    match = re.search(r"a list of exactly (\d+) translations", prompt)
    return int(match.group(1)) if match else 2


def auto_reply(path, request_body, prefix, tokens):
    request = json.loads(request_body.decode("utf-8"))
    prompt = prompt_of(path, request)
    texts = strings_of(prompt)
    if texts and all(isinstance(t, dict) for t in texts):
        n = forms_asked(prompt)
        answer = {t["singular"]: [prefix + "[%d]" % i + t["singular"] for i in range(n)] for t in texts}
    else:
        answer = {s: prefix + s for s in texts}
    text = json.dumps(answer, ensure_ascii=False)
    p, c, t = tokens if tokens is not None else (0, 0, 0)
    if ":generateContent" in path:
        reply = {"candidates": [{"content": {"parts": [{"text": text}], "role": "model"}}]}
        if tokens is not None:
            reply["usageMetadata"] = {"promptTokenCount": p, "candidatesTokenCount": c,
                                      "totalTokenCount": t}
    elif path.endswith("/chat/completions"):
        reply = {"choices": [{"message": {"role": "assistant", "content": text}}]}
        if tokens is not None:
            reply["usage"] = {"prompt_tokens": p, "completion_tokens": c, "total_tokens": t}
    else:
        reply = {"output": [{"type": "message",
                             "content": [{"type": "output_text", "text": text}]}]}
        if tokens is not None:
            reply["usage"] = {"input_tokens": p, "output_tokens": c, "total_tokens": t}
    return json.dumps(reply, ensure_ascii=False).encode("utf-8")


class State:
    def __init__(self, script_path, log_path):
        self.script_path = script_path
        self.log_path = log_path
        self.lock = threading.Lock()
        self.digest = None
        self.script = {}
        self.counts = {}
        self.stopping = threading.Event()

    def log(self, method, path, version, headers, body):
        line = json.dumps({"method": method, "path": path, "version": version,
                           "headers": [[k, v] for k, v in headers],
                           "body": body.decode("utf-8", errors="replace")},
                          ensure_ascii=False)
        with self.lock, open(self.log_path, "a", encoding="utf-8") as f:
            f.write(line + "\n")
            f.flush()

    def _load(self):
        try:
            with open(self.script_path, "rb") as f:
                raw = f.read()
        except FileNotFoundError:
            raw = b"{}"
        digest = hashlib.sha256(raw).digest()
        if digest != self.digest:
            self.digest = digest
            self.script = json.loads(raw.decode("utf-8")) if raw.strip() else {}
            self.counts = {}

    def reply_for(self, path):
        with self.lock:
            self._load()
            key = None
            if path in self.script:
                key = path
            else:
                best = -1
                for k in self.script:
                    if k.endswith("*") and path.startswith(k[:-1]) and len(k) > best:
                        key, best = k, len(k)
            if key is None:
                return None
            entry = self.script[key]
            if isinstance(entry, list):
                n = self.counts.get(key, 0)
                self.counts[key] = n + 1
                return entry[min(n, len(entry) - 1)] if entry else None
            return entry


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LingwellTestServer/1"
    sys_version = ""

    def log_message(self, format, *args):  # noqa: A002 - quiet: the request log is the record
        pass

    def do_POST(self):
        self.serve()

    do_GET = do_POST
    do_PUT = do_POST

    def serve(self):
        state = self.server.state
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        state.log(self.command, self.path, self.request_version, self.headers.items(), body)
        path = self.path.split("?", 1)[0]
        reply = state.reply_for(path)
        self.close_connection = True
        if reply is None:
            reply = {"status": 404, "json": {"error": "no scripted reply for " + path}}
        if reply.get("hang"):
            state.stopping.wait()
            return
        if reply.get("drop"):
            return
        if reply.get("delay"):
            time.sleep(float(reply["delay"]))
        if "auto_translate" in reply:
            tokens = reply.get("tokens", [12, 8, 20])
            try:
                payload = auto_reply(path, body, reply["auto_translate"], tokens)
            except (ValueError, KeyError, IndexError, TypeError) as e:
                # Say so on the wire rather than hang up, so the test sees why.
                reply = {"status": 500, "reason": "Test Server Error"}
                payload = json.dumps({"error": "auto_translate: %r" % (e,)}).encode("utf-8")
        elif "body" in reply:
            payload = reply["body"].encode("utf-8")
        elif "json" in reply:
            payload = json.dumps(reply["json"], ensure_ascii=False).encode("utf-8")
        else:
            payload = b""
        self.send_response(int(reply.get("status", 200)), reply.get("reason"))
        headers = reply.get("headers", [])
        if isinstance(headers, dict):
            headers = list(headers.items())
        names = {k.lower() for k, _ in headers}
        if "content-type" not in names:
            self.send_header("Content-Type", "application/json")
        for k, v in headers:
            if v is not None:
                self.send_header(k, v)
        if "content-length" not in names:
            self.send_header("Content-Length", str(len(payload)))
        self.send_header("Connection", "close")
        self.end_headers()
        trickle = float(reply.get("trickle", 0))
        if trickle > 0:
            for i in range(len(payload)):
                time.sleep(trickle)
                self.wfile.write(payload[i:i + 1])
                self.wfile.flush()
        else:
            self.wfile.write(payload)
        self.wfile.flush()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, context, state):
        self.context = context
        self.state = state
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that stalls or
        # refuses the certificate cannot hold up the others.
        request.settimeout(60)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            Handler(tls, client_address, self)
        finally:
            try:
                tls.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            tls.close()

    def handle_error(self, request, client_address):
        # Clients that go away mid-reply are part of the tests; stay quiet.
        pass


def main():
    parser = argparse.ArgumentParser(description="Local HTTPS stand-in for the AI providers.")
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--host-name", default="")
    parser.add_argument("--ca-dir", default="")
    parser.add_argument("--script", default="")
    parser.add_argument("--log", default="")
    args = parser.parse_args()

    workdir = os.path.abspath(args.workdir)
    os.makedirs(workdir, exist_ok=True)
    ca_pem, ca_key = ensure_ca(os.path.abspath(args.ca_dir) if args.ca_dir else workdir)
    cert, key = make_server_cert(workdir, ca_pem, ca_key, args.host_name)
    script = os.path.abspath(args.script or os.path.join(workdir, "script.json"))
    log = os.path.abspath(args.log or os.path.join(workdir, "requests.jsonl"))
    open(log, "a", encoding="utf-8").close()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    state = State(script, log)
    server = Server(("127.0.0.1", args.port), context, state)

    def stop(signum, frame):
        state.stopping.set()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    # Never outlive the process that started us (a test that crashed cannot stop us).
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()

    port = server.server_address[1]
    print(json.dumps({"port": port, "url": "https://127.0.0.1:%d" % port, "ca_file": ca_pem,
                      "script": script, "log": log}), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    try:
        main()
    except subprocess.CalledProcessError as e:
        sys.stderr.write("openssl failed: %s\n%s\n" % (e.cmd, (e.stderr or b"").decode(errors="replace")))
        sys.exit(2)
