#!/usr/bin/env python3
"""A loopback FTP server for the update tests: serves the folder argv[1] to the account
argv[2] with the password of the environment variable CORVANTO_FTP_TEST_PASSWORD (so that
it stands on no command line) on a free port of 127.0.0.1, and prints that port on a line
of its own once it listens."""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.ERROR)
authorizer = DummyAuthorizer()
authorizer.add_user(sys.argv[2], os.environ["CORVANTO_FTP_TEST_PASSWORD"], sys.argv[1], perm="elr")
handler = FTPHandler
handler.authorizer = authorizer
handler.passive_ports = range(40000, 65000)
server = FTPServer(("127.0.0.1", 0), handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
