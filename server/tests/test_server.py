"""orvek-server driven over HTTP as a client drives it: each endpoint against the Python
package's answers for the same text, every refusal, many requests at once, the limits, and
the shutdown on a signal. The servers run on free loopback ports (--port 0); their
"listening on" line gives the address.

Environment: ORVEK_SERVER (the program), ORVEK_NLP_PROGRAM (orvek-nlp, for `serve`),
ORVEK_NLP_LIB_DIR and PYTHONPATH for the package.
"""
import gzip
import http.client
import json
import os
import selectors
import signal
import socket
import subprocess
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import orvek_nlp
from orvek_nlp.lines import TOO_SHORT
from orvek_nlp import Classifier, Tagger

SERVER = os.environ["ORVEK_SERVER"]
RESOURCES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(orvek_nlp.__file__))), "..", "resources")
MAX_BYTES = 64 << 10

# Corpus-like text: every entity class, a character beyond U+FFFF before entities (code
# point offsets differ from UTF-16 and byte offsets there), line breaks, blanks, text the
# classifier knows no word of, and headlines whose two best classes are close.
TEXTS = [
    "李明到上海参加会议。",
    "1998年1月5日上午9点，中国国际航空公司在北京宣布了3项新措施。",
    "𠀀李明在北京。😀王小红去了广州。",
    "姚明在NBA比赛中得了30分",
    "江泽民主席今天在人民大会堂会见了美国国务卿奥尔布赖特。\n新华社记者报道。",
    "  国务院总理朱镕基\t昨天视察了上海浦东新区，参观了宝钢集团。  ",
    "今天天气不错",
    "",
    "   ",
    "1",
    "美联储暗示不轻易启动QE3",
    "陈一舟：千橡最大对手是百度阿里腾讯",
    "iPhone收家中遭窃影像 华裔工程师高科技擒贼",
]


class Server:
    """One orvek-server process on a free loopback port."""

    def __init__(self, *options, program=(SERVER,)):
        self.process = subprocess.Popen([*program, "--port", "0", *options], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        line = self._line(timeout=60)
        assert line.startswith("listening on http://"), line + self.process.stderr.read().decode()
        self.host, port = line[len("listening on http://"):].rsplit(":", 1)
        self.port = int(port)

    def _line(self, timeout):
        selector = selectors.DefaultSelector()
        selector.register(self.process.stdout, selectors.EVENT_READ)
        if not selector.select(timeout):
            self.process.kill()
            pytest.fail("the server printed no address within %d s" % timeout)
        return self.process.stdout.readline().decode().strip()

    def request(self, method, path, body=None, headers=None):
        """(status, headers, body bytes) of one request on a connection of its own."""
        connection = http.client.HTTPConnection(self.host, self.port, timeout=60)
        try:
            headers = headers or {}
            connection.request(method, path, body=body, headers=headers,
                               encode_chunked=headers.get("Transfer-Encoding") == "chunked")
            response = connection.getresponse()
            return response.status, {k.lower(): v for k, v in response.getheaders()}, response.read()
        finally:
            connection.close()

    def post(self, path, payload):
        """(status, decoded JSON) of a POST of `payload` (bytes as they are, else JSON)."""
        body = payload if isinstance(payload, bytes) else json.dumps(payload).encode()
        status, headers, data = self.request("POST", path, body, {"Content-Type": "application/json"})
        assert headers["content-type"].startswith("application/json")
        return status, json.loads(data)

    def stop(self, sig=signal.SIGTERM, timeout=30):
        """Sends `sig` and returns the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            return self.process.wait(timeout)
        finally:
            self.process.stdout.close()
            self.process.stderr.close()


@pytest.fixture(scope="module")
def server():
    # No resource options: the program finds the bundled resources beside itself.
    started = Server("--threads", "4", "--max-bytes", str(MAX_BYTES))
    yield started
    assert started.stop() == 0


@pytest.fixture(scope="module")
def tagger():
    return Tagger()


@pytest.fixture(scope="module")
def classifier():
    return Classifier()


def library_entities(tagger, text):
    return {"entities": [entity.as_dict() for entity in tagger.entities(text)]}


def library_category(classifier, text, top):
    """What /v1/classify should answer: the package's label and ranking in the form of the
    program's json output (lines.category_json)."""
    label = classifier.classify_text(text)
    if label == TOO_SHORT:
        value = {"class": None, "reason": "no word of the text is known to the classifier"}
    elif " or " in label:
        value = {"class": label.split(" or ")}
    else:
        value = {"class": label}
    if top:
        value["top"] = [{"class": name, "probability": round(p, 6)}
                        for name, p in classifier.classify_text(text, top)]
    return value


def test_entities_are_the_librarys(server, tagger):
    for text in TEXTS:
        assert server.post("/v1/entities", {"text": text}) == (200, library_entities(tagger, text)), text
    status, batch = server.post("/v1/entities", {"texts": TEXTS})
    assert status == 200
    assert batch == {"results": [library_entities(tagger, text) for text in TEXTS]}
    assert server.post("/v1/entities", {"texts": []}) == (200, {"results": []})


def test_entity_offsets_count_code_points(server):
    # U+20000 is one code point, two UTF-16 units and four UTF-8 bytes.
    _, found = server.post("/v1/entities", {"text": "𠀀李明在北京。"})
    assert found["entities"] == [{"start": 1, "end": 3, "text": "李明", "class": "Nh"},
                                 {"start": 4, "end": 6, "text": "北京", "class": "Ns"}]


def test_categories_are_the_librarys(server, classifier):
    for text in TEXTS:
        for top, payload in ((3, {"text": text}), (0, {"text": text, "top": 0}), (1, {"text": text, "top": 1}),
                             (12, {"text": text, "top": 12})):
            assert server.post("/v1/classify", payload) == (200, library_category(classifier, text, top)), payload
    status, batch = server.post("/v1/classify", {"texts": TEXTS, "top": 2})
    assert status == 200
    assert batch == {"results": [library_category(classifier, text, 2) for text in TEXTS]}
    # The table reaches both special forms of "class".
    classes = [library_category(classifier, text, 0)["class"] for text in TEXTS]
    assert None in classes
    assert any(isinstance(value, list) and len(value) == 2 for value in classes), \
        "no headline of TEXTS has two close classes with this model: add one"


def test_health(server):
    status, headers, body = server.request("GET", "/v1/health")
    assert status == 200 and headers["content-type"].startswith("application/json")
    health = json.loads(body)
    assert health["status"] == "ok" and health["version"] == orvek_nlp.__version__


def test_page_is_served_from_the_program(server):
    status, headers, page = server.request("GET", "/")
    assert status == 200 and headers["content-type"].startswith("text/html")
    assert "default-src 'none'" in headers["content-security-policy"]
    text = page.decode()
    for words, code in (("persons", "Nh"), ("places", "Ns"), ("organisations", "Ni"), ("other names", "Nz"),
                        ("dates", "Nr"), ("times", "Nt"), ("numbers", "Nm")):
        assert 'data-class="%s">%s</mark>' % (code, words) in text
    assets = {}
    for path, kind in (("/page.js", "text/javascript"), ("/page.css", "text/css")):
        status, headers, assets[path] = server.request("GET", path)
        assert status == 200 and headers["content-type"].startswith(kind)
    assert b"/v1/entities" in assets["/page.js"] and b"/v1/classify" in assets["/page.js"]
    assert b"innerHTML" not in assets["/page.js"]
    # Nothing from elsewhere: no fonts, scripts, styles or images of another host.
    for content in (page, *assets.values()):
        for outside in (b"http:", b"https:", b'"//', b"@import", b"url("):
            assert outside not in content


# (body, field, words of the message); each a 400 of /v1/entities.
REFUSALS = [
    (b"{x", None, "not valid JSON"),
    (b"", None, "not valid JSON"),
    (b'{"text": "a"} trailing', None, "not valid JSON"),
    (b'{"text": "\\ud800"}', None, "not valid JSON"),
    (b"[1]", None, "must be a JSON object, not a list"),
    (b'"text"', None, "must be a JSON object, not a string"),
    (b"[" * 30000 + b"]" * 30000, None, "must be a JSON object"),
    (b"{}", "text", "missing"),
    (b'{"txt": "a"}', "text", "missing"),
    (b'{"text": "a", "texts": ["b"]}', "texts", "either"),
    (b'{"text": 5}', "text", "must be a string, not a number"),
    (b'{"text": null}', "text", "must be a string, not null"),
    (b'{"text": ["a"]}', "text", "must be a string, not a list"),
    (b'{"texts": "a"}', "texts", "must be a list of strings, not a string"),
    (b'{"texts": ["a", {"t": 1}]}', "texts[1]", "must be a string, not an object"),
    (b'{"text": "ab\\u0000c"}', "text", "NUL character (at character 2)"),
    (b'{"texts": ["a", "b", "\\u0000"]}', "texts[2]", "NUL"),
    (b'{"text": "ab\xffc"}', "text", "not valid UTF-8"),
    (b'{"text": "\xe6\x9d"}', "text", "not valid UTF-8"),
    (b'{"text": "\xed\xa0\x80"}', "text", "not valid UTF-8"),  # a surrogate written out
    (b'{"text": "\xc0\xaf"}', "text", "not valid UTF-8"),  # an overlong "/"
    (b'{"texts": ["fine", "bad \xfe"]}', "texts[1]", "not valid UTF-8"),
    (b'{"te\xffxt": "a"}', None, "body is not valid UTF-8 (at byte 4)"),
    (b'{"text": "a"}\x80', None, "body is not valid UTF-8"),
]


@pytest.mark.parametrize("body, field, words", REFUSALS, ids=[repr(r[0][:24]) for r in REFUSALS])
def test_refusals_name_the_field(server, body, field, words):
    status, reply = server.post("/v1/entities", body)
    assert status == 400
    assert words in reply["error"]
    assert reply.get("field") == field


@pytest.mark.parametrize("top, words", [
    (-1, "not -1"), (101, "not 101"), (2.5, "not a fraction"), (True, "not a boolean"), ("3", "not a string"),
    (None, "not null"), (10 ** 30, "not a fraction"), (18446744073709551615, "not 18446744073709551615"),
])
def test_classify_refuses_a_bad_top(server, top, words):
    status, reply = server.post("/v1/classify", {"text": "李明", "top": top})
    assert (status, reply["field"]) == (400, "top")
    assert "top must be a whole number from 0 to 100" in reply["error"] and words in reply["error"]
    # The texts of /v1/classify are read as those of /v1/entities.
    assert server.post("/v1/classify", {"texts": ["a", 1]})[1]["field"] == "texts[1]"


def raw_exchange(server, request):
    """The whole reply to `request`, bytes as sent, on a connection the server closes."""
    client = socket.create_connection((server.host, server.port), timeout=30)
    try:
        client.sendall(request)
        reply = b""
        while True:
            piece = client.recv(65536)
            if not piece:
                return reply
            reply += piece
    finally:
        client.close()


def test_other_paths_and_methods(server):
    for method, path, status in (("GET", "/nope", 404), ("GET", "/v1/entities/", 404), ("POST", "/v1", 404),
                                 ("GET", "/../../etc/passwd", 404), ("GET", "/index.html", 404),
                                 ("GET", "/v1/entities", 405), ("PUT", "/v1/classify", 405),
                                 ("POST", "/v1/health", 405), ("DELETE", "/", 405)):
        got, headers, body = server.request(method, path, b"{}" if method != "GET" else None)
        assert got == status, (method, path)
        assert headers["content-type"].startswith("application/json")
        assert json.loads(body)["error"]
        if status == 405:
            assert headers["allow"] in ("POST", "GET, HEAD")
    # A POST with no body at all (neither Content-Length nor chunks) is an empty body.
    reply = raw_exchange(server, b"POST /v1/classify HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n")
    assert reply.startswith(b"HTTP/1.1 400 ") and b"not valid JSON" in reply


def test_body_limit(server):
    # A body of exactly --max-bytes is read; one byte more is refused, whether its length is
    # announced, it comes in chunks or it is compressed.
    text = "a" * (MAX_BYTES - len(b'{"text": ""}'))
    exact = json.dumps({"text": text}).encode()
    assert len(exact) == MAX_BYTES
    assert server.post("/v1/entities", exact)[0] == 200
    over = json.dumps({"text": text + "a"}).encode()

    def chunks():
        for k in range(0, len(over), 4096):
            yield over[k:k + 4096]

    for body, headers in ((over, {}), (chunks(), {"Transfer-Encoding": "chunked"}),
                          (gzip.compress(over), {"Content-Encoding": "gzip"})):
        status, _, reply = server.request("POST", "/v1/classify", body, headers)
        assert status == 413 and str(MAX_BYTES) in json.loads(reply)["error"], headers
    assert server.request("POST", "/v1/entities", gzip.compress(exact), {"Content-Encoding": "gzip"})[0] == 200
    # A body announced far beyond the limit is refused at once, before any of it is read.
    client = socket.create_connection((server.host, server.port), timeout=5)
    try:
        client.sendall(b"POST /v1/entities HTTP/1.1\r\nHost: test\r\nContent-Length: 10000000000\r\n\r\n{")
        assert client.recv(4096).startswith(b"HTTP/1.1 413 ")
    finally:
        client.close()


@pytest.mark.parametrize("method, path, status", [("POST", "/nope", 404), ("PUT", "/v1/classify", 405),
                                                  ("POST", "/v1/health", 405)])
def test_chunked_body_elsewhere_is_not_read(server, method, path, status):
    # Only the API routes read a body as it comes, under the limit; elsewhere the answer
    # must come before the body ends, not after reading all of it into memory.
    client = socket.create_connection((server.host, server.port), timeout=5)
    try:
        client.sendall(("%s %s HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\n" % (method, path)).encode()
                       + b"10000\r\n" + b"x" * 0x10000 + b"\r\n")
        assert client.recv(4096).startswith(b"HTTP/1.1 %d " % status)
    finally:
        client.close()


def test_many_requests_at_once(server, tagger, classifier):
    # 200 requests at the same moment on 4 server threads, each text in turn of the table,
    # entities one by one and in batches and categories; each answer must be the library's.
    cases = []
    for k in range(200):
        text = TEXTS[k % len(TEXTS)] + ("" if k < len(TEXTS) else " 第%d次" % k)
        if k % 3 == 0:
            cases.append(("/v1/entities", {"text": text}, library_entities(tagger, text)))
        elif k % 3 == 1:
            batch = [text, TEXTS[(k + 1) % len(TEXTS)]]
            cases.append(("/v1/entities", {"texts": batch},
                          {"results": [library_entities(tagger, t) for t in batch]}))
        else:
            cases.append(("/v1/classify", {"text": text, "top": k % 5}, library_category(classifier, text, k % 5)))
    start = threading.Barrier(len(cases))

    def send(case):
        start.wait()
        return server.post(case[0], case[1])

    with ThreadPoolExecutor(len(cases)) as pool:
        answers = list(pool.map(send, cases))
    for (path, payload, expected), answer in zip(cases, answers):
        assert answer == (200, expected), (path, payload)


def wait_until_read(server_port, client_port, timeout=30):
    """Waits until the server has read all that the client on `client_port` sent, which puts
    the request in one of its threads: the connection's receive queue on the server's side
    (/proc/net/tcp, loopback IPv4) is then empty."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open("/proc/net/tcp") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                local, remote, queues = fields[1], fields[2], fields[4]
                if int(local.split(":")[1], 16) == server_port and int(remote.split(":")[1], 16) == client_port:
                    if int(queues.split(":")[1], 16) == 0:
                        return
        time.sleep(0.01)
    pytest.fail("the server did not read the request within %d s" % timeout)


def connection_refused(host, port):
    """Whether the server no longer accepts: a connection is refused, or reset because the
    listening socket closed while the connection waited in its backlog."""
    try:
        socket.create_connection((host, port), timeout=2).close()
        return False
    except (ConnectionRefusedError, ConnectionResetError):
        return True


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT])
def test_signal_lets_the_request_in_flight_finish(sig, tagger):
    started = Server("--threads", "2")
    text = "李明到上海参加会议。" * 50
    body = json.dumps({"text": text}).encode()
    head = ("POST /v1/entities HTTP/1.1\r\nHost: test\r\nContent-Type: application/json\r\n"
            "Content-Length: %d\r\n\r\n" % len(body)).encode()
    client = socket.create_connection((started.host, started.port), timeout=30)
    try:
        client.sendall(head + body[:100])
        wait_until_read(started.port, client.getsockname()[1])
        started.process.send_signal(sig)
        deadline = time.monotonic() + 10
        while not connection_refused(started.host, started.port):
            assert time.monotonic() < deadline, "the server still accepts connections after the signal"
            time.sleep(0.05)
        assert started.process.poll() is None, "the server ended with a request in flight"
        client.sendall(body[100:])
        response = b""
        while True:
            piece = client.recv(65536)
            if not piece:
                break
            response += piece
    finally:
        client.close()
    head, _, reply = response.partition(b"\r\n\r\n")
    assert head.startswith(b"HTTP/1.1 200 ")
    assert json.loads(reply) == library_entities(tagger, text)
    assert started.stop(sig) == 0


@pytest.mark.parametrize("options, status, words", [
    (["--tagger-resources", "/nonexistent/ner-raw"], 2, "--tagger-resources"),
    # Resources for segmented word/pos input cannot tag raw text.
    (["--tagger-resources", os.path.join(RESOURCES, "ner")], 2, "segmented"),
    (["--classifier-resources", "/nonexistent/classifier"], 2, "--classifier-resources"),
    (["--tagger-resources", os.path.join(RESOURCES, "classifier")], 2, "missing Template.dic"),
    (["--threads", "0"], 2, "--threads"),
    (["--max-bytes", "lots"], 2, "--max-bytes"),
    (["--port", "65536"], 2, "--port"),
    (["--host", "256.0.0.1"], 1, "cannot listen on http://256.0.0.1"),
    (["stray"], 2, "unexpected argument 'stray'"),
])
def test_start_refused(options, status, words):
    if "--port" not in options:
        options = options + ["--port", "0"]
    done = subprocess.run([SERVER, *options], capture_output=True, timeout=120)
    assert done.returncode == status
    assert words in done.stderr.decode()
    assert b"listening" not in done.stdout


def test_port_in_use_is_refused(server):
    # One server per port: a second one fails instead of sharing the port with the first.
    done = subprocess.run([SERVER, "--port", str(server.port)], capture_output=True, timeout=120)
    assert done.returncode == 1 and b"cannot listen on" in done.stderr
    assert server.request("GET", "/v1/health")[0] == 200


def test_orvek_nlp_serve_passes_the_options(tagger):
    started = Server("--threads", "2", "--max-bytes", "2k", "--resources", os.path.join(RESOURCES, "ner-raw"),
                     program=(os.environ["ORVEK_NLP_PROGRAM"], "serve"))
    try:
        assert started.post("/v1/entities", {"text": "李明到上海。"}) == (200, library_entities(tagger, "李明到上海。"))
        assert started.post("/v1/entities", {"text": "a" * 2100})[0] == 413
    finally:
        assert started.stop() == 0
    done = subprocess.run([os.environ["ORVEK_NLP_PROGRAM"], "serve", "--port", "0", "--resources", "/nonexistent"],
                          capture_output=True, timeout=120)
    assert done.returncode == 2 and b"/nonexistent" in done.stderr
