#!/usr/bin/env python3
"""A database of its own for a session that reads from the private cluster.

  session_db.py create   copies the cluster's template database into a new
                         database and writes ./pg_service.conf with a service
                         "keb" (host, port, database, login, password file)
  session_db.py create plain   the same without the search-link view, so
                         that READDB joins the plain tables
  session_db.py drop     drops the database named in ./pg_service.conf

The cluster is the one whose settings KEB_DBCLUSTER_ENV names (the CTest
fixture writes them). A session sets PGSERVICEFILE=$TMP/pg_service.conf and
PGSERVICE=keb so that the program connects there.
"""
import os
import subprocess
import sys


def cluster():
    with open(os.environ["KEB_DBCLUSTER_ENV"]) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def admin(c, sql, database="postgres"):
    env = dict(os.environ, PGHOST=c["PGHOST"], PGPORT=c["PGPORT"], PGPASSFILE=c["PGPASSFILE"],
               PGUSER=c["KEB_PG_ADMIN"], PGDATABASE=database)
    for name in ("PGSERVICE", "PGSERVICEFILE", "PGPASSWORD"):
        env.pop(name, None)
    subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c", sql], env=env, check=True,
                   capture_output=True)


def main(action, variant=""):
    c = cluster()
    if action == "create" and variant in ("", "plain"):
        name = f"s{os.getpid()}"
        admin(c, f"CREATE DATABASE {name} TEMPLATE {c['KEB_PG_TEMPLATE']} OWNER {c['KEB_PG_USER']}")
        if variant == "plain":
            admin(c, "DROP VIEW css.search_link3", name)
        with open("pg_service.conf", "w") as f:
            f.write(f"[keb]\nhost={c['PGHOST']}\nport={c['PGPORT']}\ndbname={name}\n"
                    f"user={c['KEB_PG_USER']}\npassfile={c['PGPASSFILE']}\n")
    elif action == "drop" and not variant:
        with open("pg_service.conf") as f:
            name = next(line.split("=", 1)[1].strip() for line in f if line.startswith("dbname="))
        admin(c, f"DROP DATABASE IF EXISTS {name} WITH (FORCE)")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(*(sys.argv[1:3] if len(sys.argv) in (2, 3) else [""]))
