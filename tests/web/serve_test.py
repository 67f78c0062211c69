"""scripts/web-serve as a browser and a phone on the network meet it: the types and encodings
the page needs, revalidation after a rebuild, nothing served from outside the site, and the
--lan certificate made once."""

import gzip
import http.client
import os
import shutil
import ssl
import stat
import subprocess
import sys
import tempfile
import unittest

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "web-serve")


class Server:
    def __init__(self, site, *args):
        self.proc = subprocess.Popen([sys.executable, SERVE, site, "--port", "0", "--quiet", *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("Serving Kerbside at "):
            self.proc.kill()
            raise RuntimeError("web-serve said: %r %s" % (line, self.proc.stderr.read()))
        self.url = line.split()[-1]
        scheme, rest = self.url.split("://")
        self.host, port = rest.rstrip("/").rsplit(":", 1)
        self.port = int(port)
        self.https = scheme == "https"

    def get(self, path, headers=None):
        if self.https:
            conn = http.client.HTTPSConnection(self.host, self.port, context=ssl._create_unverified_context())
        else:
            conn = http.client.HTTPConnection(self.host, self.port)
        # http.client sends the path as given: no client-side tidying of "..".
        conn.request("GET", path, headers=headers or {})
        response = conn.getresponse()
        body = response.read()
        conn.close()
        return response, body

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()


class ServeTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kerb-serve-")
        self.site = os.path.join(self.root, "site")
        os.makedirs(os.path.join(self.site, "empty"))
        self.files = {
            "index.html": b"<!doctype html><title>k</title>" * 50,
            "kerbside.js": b"var Module = {};" * 50,
            "kerbside.wasm": b"\0asm\1\0\0\0" + bytes(range(256)) * 40,
            "kerbside.data": os.urandom(5000),
        }
        for name, body in self.files.items():
            with open(os.path.join(self.site, name), "wb") as f:
                f.write(body)
        with open(os.path.join(self.site, ".secret"), "w") as f:
            f.write("hidden")
        with open(os.path.join(self.root, "outside.txt"), "w") as f:
            f.write("outside")
        os.symlink(os.path.join(self.root, "outside.txt"), os.path.join(self.site, "link.txt"))
        self.server = Server(self.site)

    def tearDown(self):
        self.server.stop()
        shutil.rmtree(self.root)

    def test_files_come_with_the_types_the_browser_needs(self):
        cases = [
            ("/", "text/html; charset=utf-8", "index.html"),
            ("/index.html", "text/html; charset=utf-8", "index.html"),
            ("/kerbside.js", "text/javascript; charset=utf-8", "kerbside.js"),
            ("/kerbside.wasm", "application/wasm", "kerbside.wasm"),
            ("/kerbside.data?v=1", "application/octet-stream", "kerbside.data"),
        ]
        for path, mime, name in cases:
            with self.subTest(path=path):
                response, body = self.server.get(path)
                self.assertEqual(response.status, 200)
                self.assertEqual(response.getheader("Content-Type"), mime)
                self.assertIsNone(response.getheader("Content-Encoding"))
                self.assertEqual(body, self.files[name])
                # Only a build with threads needs cross-origin isolation; this one has none.
                self.assertIsNone(response.getheader("Cross-Origin-Embedder-Policy"))

    def test_gzip_for_a_browser_that_asks_gives_the_same_bytes(self):
        for name in ("kerbside.wasm", "kerbside.data", "kerbside.js"):
            with self.subTest(name=name):
                response, body = self.server.get("/" + name, {"Accept-Encoding": "gzip, deflate, br"})
                self.assertEqual(response.getheader("Content-Encoding"), "gzip")
                self.assertEqual(int(response.getheader("Content-Length")), len(body))
                self.assertEqual(gzip.decompress(body), self.files[name])

    def test_nothing_outside_the_site_or_hidden_is_served(self):
        for path in ["/../outside.txt", "/%2e%2e/outside.txt", "/empty/../../outside.txt",
                     "/link.txt", "/.secret", "/empty/", "/empty", "/missing.wasm", "/%00"]:
            with self.subTest(path=path):
                response, body = self.server.get(path)
                self.assertEqual(response.status, 404)
                self.assertNotIn(b"outside", body)
                self.assertNotIn(b"hidden", body)

    def test_a_rebuilt_file_is_sent_again_and_an_unchanged_one_is_not(self):
        first, _ = self.server.get("/kerbside.wasm")
        tag = first.getheader("ETag")
        unchanged, body = self.server.get("/kerbside.wasm", {"If-None-Match": tag})
        self.assertEqual((unchanged.status, body), (304, b""))
        # The same size, rewritten: a new version all the same.
        new = bytes(reversed(self.files["kerbside.wasm"]))
        path = os.path.join(self.site, "kerbside.wasm")
        with open(path, "wb") as f:
            f.write(new)
        st = os.stat(path)
        os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns + 1000))
        rebuilt, body = self.server.get("/kerbside.wasm", {"If-None-Match": tag})
        self.assertEqual((rebuilt.status, body), (200, new))
        zipped, body = self.server.get("/kerbside.wasm", {"Accept-Encoding": "gzip"})
        self.assertEqual(gzip.decompress(body), new)

    def test_a_site_without_its_page_is_refused_in_words(self):
        made = subprocess.run([sys.executable, SERVE, os.path.join(self.site, "empty"), "--port", "0"],
                              capture_output=True, text=True, timeout=10)
        self.assertNotEqual(made.returncode, 0)
        self.assertIn("no index.html", made.stderr)


class LanTest(unittest.TestCase):
    def test_https_with_a_certificate_made_once_and_its_key_private(self):
        root = tempfile.mkdtemp(prefix="kerb-serve-lan-")
        try:
            site = os.path.join(root, "site")
            os.makedirs(site)
            with open(os.path.join(site, "index.html"), "w") as f:
                f.write("<!doctype html>")
            certs = os.path.join(root, "cert")
            served = []
            for _ in range(2):
                server = Server(site, "--lan", "--cert-dir", certs)
                try:
                    self.assertTrue(server.https)
                    self.assertFalse(server.host.startswith("127."), "--lan must serve on the network address")
                    response, body = server.get("/")
                    self.assertEqual((response.status, body), (200, b"<!doctype html>"))
                finally:
                    server.stop()
                with open(os.path.join(certs, "cert.pem"), "rb") as f:
                    served.append(f.read())
            self.assertEqual(served[0], served[1], "the certificate was made again: the phone would be asked again")
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(certs, "key.pem")).st_mode), 0o600)
        finally:
            shutil.rmtree(root)


if __name__ == "__main__":
    unittest.main()
