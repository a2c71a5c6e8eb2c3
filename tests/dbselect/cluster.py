#!/usr/bin/env python3
"""A private PostgreSQL cluster for the database tests.

  cluster.py start ENVFILE SCHEMA   initdb in a new temporary directory, start
                                    the server on a Unix socket in that
                                    directory (no TCP port), make the logins
                                    and the template database "css30" from
                                    SCHEMA and fixture.py, and write what the
                                    tests need (PGHOST, PGPORT, PGPASSFILE, ...)
                                    as NAME=VALUE lines to ENVFILE
  cluster.py stop ENVFILE           stop that server and remove its directory

As root the server runs as the unprivileged account "postgres". Logins use
scram-sha-256 passwords, kept in a password file only the tests can read.
A start that fails part way stops what it started and removes the directory.
"""
import glob
import os
import pwd
import secrets
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PORT = "5432"
ADMIN = "kebadmin"
USER = "kebtest"


def bindir():
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    if not found:
        sys.exit("cluster.py: no PostgreSQL server installed (Debian package postgresql)")
    return os.path.dirname(found[-1])


def as_server(argv, account):
    if account is None:
        return argv
    return ["runuser", "-u", account, "--"] + argv


def run(argv, **kw):
    res = subprocess.run(argv, capture_output=True, text=True, **kw)
    if res.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed:\n{res.stdout}{res.stderr}")
    return res.stdout


def psql(directory, passfile, database, sql, user=ADMIN):
    env = dict(os.environ, PGHOST=directory, PGPORT=PORT, PGPASSFILE=passfile, PGUSER=user,
               PGDATABASE=database)
    env.pop("PGPASSWORD", None)
    run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", "-"], input=sql, env=env)


def start(envfile, schema):
    account = "postgres" if os.geteuid() == 0 else None
    directory = tempfile.mkdtemp(prefix="kebpg.")
    pg = bindir()
    data = os.path.join(directory, "data")
    started = False
    try:
        admin_pw = secrets.token_hex(12)
        user_pw = secrets.token_hex(12)
        pwfile = os.path.join(directory, "admin.pw")
        with open(os.open(pwfile, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(admin_pw + "\n")
        if account is not None:
            entry = pwd.getpwnam(account)
            os.chown(directory, entry.pw_uid, entry.pw_gid)
            os.chown(pwfile, entry.pw_uid, entry.pw_gid)
        run(as_server([os.path.join(pg, "initdb"), "-D", data, "-U", ADMIN, "--pwfile", pwfile,
                       "--auth=scram-sha-256", "-E", "UTF8", "--locale=C", "--no-sync"], account))
        os.unlink(pwfile)
        run(as_server([os.path.join(pg, "pg_ctl"), "-D", data, "-l", os.path.join(directory, "server.log"),
                       "-w", "-t", "300", "-o", f"-k {directory} -p {PORT} -c listen_addresses='' -c fsync=off "
                                   "-c synchronous_commit=off -c full_page_writes=off", "start"], account))
        started = True
        # The tests' password file, readable by the tests' account only.
        passfile = os.path.join(directory, "pgpass")
        with open(os.open(passfile, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(f"{directory}:{PORT}:*:{ADMIN}:{admin_pw}\n{directory}:{PORT}:*:{USER}:{user_pw}\n")
        psql(directory, passfile, "postgres",
             f"CREATE ROLE {USER} LOGIN CREATEDB PASSWORD '{user_pw}';\n"
             f"ALTER ROLE {USER} SET search_path = \"$user\", css, public;\n"
             f"CREATE DATABASE css30 OWNER {USER};\n")
        with open(schema, encoding="utf-8") as f:
            psql(directory, passfile, "css30", f.read(), user=USER)
        rows = run([sys.executable, os.path.join(HERE, "fixture.py"), "sql", directory])
        psql(directory, passfile, "css30", rows, user=USER)
        with open(envfile, "w") as f:
            f.write(f"PGHOST={directory}\nPGPORT={PORT}\nPGPASSFILE={passfile}\nKEB_PG_ADMIN={ADMIN}\n"
                    f"KEB_PG_USER={USER}\nKEB_PG_TEMPLATE=css30\nKEB_PG_DIR={directory}\n")
    except BaseException:
        if started:
            subprocess.run(as_server([os.path.join(pg, "pg_ctl"), "-D", data, "-m", "immediate", "stop"], account),
                           capture_output=True)
        shutil.rmtree(directory, ignore_errors=True)
        raise


def stop(envfile):
    try:
        with open(envfile) as f:
            values = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    except FileNotFoundError:
        return
    directory = values.get("KEB_PG_DIR")
    account = "postgres" if os.geteuid() == 0 else None
    if directory and os.path.isdir(os.path.join(directory, "data")):
        subprocess.run(as_server([os.path.join(bindir(), "pg_ctl"), "-D", os.path.join(directory, "data"),
                                  "-m", "fast", "-w", "-t", "300", "stop"], account), capture_output=True)
    if directory:
        shutil.rmtree(directory, ignore_errors=True)
    os.unlink(envfile)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "start":
        start(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "stop":
        stop(sys.argv[2])
    else:
        sys.exit(__doc__)
