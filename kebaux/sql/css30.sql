-- CSS 3.0 tables of a database that KEB's READDB selects from, for
-- PostgreSQL. Every column is NOT NULL and carries the CSS null value as its
-- default: KEB's fetches treat a NULL as an error. The tables live in the
-- schema css; put it on the users' search path (ALTER ROLE ... SET
-- search_path = "$user", css, public) so that plain table names reach them.
CREATE SCHEMA IF NOT EXISTS css;
SET search_path = css;

CREATE TABLE wfdisc (
    sta      varchar(6)  NOT NULL DEFAULT '-',
    chan     varchar(8)  NOT NULL DEFAULT '-',
    time     float8      NOT NULL,
    wfid     bigint      NOT NULL PRIMARY KEY,
    chanid   bigint      NOT NULL DEFAULT -1,
    jdate    integer     NOT NULL DEFAULT -1,
    endtime  float8      NOT NULL DEFAULT 9999999999.999,
    nsamp    integer     NOT NULL DEFAULT -1,
    samprate float4      NOT NULL DEFAULT -1,
    calib    float4      NOT NULL DEFAULT 0,
    calper   float4      NOT NULL DEFAULT -1,
    instype  varchar(6)  NOT NULL DEFAULT '-',
    segtype  varchar(1)  NOT NULL DEFAULT '-',
    datatype varchar(2)  NOT NULL DEFAULT '-',
    clip     varchar(1)  NOT NULL DEFAULT '-',
    dir      varchar(64) NOT NULL DEFAULT '-',
    dfile    varchar(32) NOT NULL DEFAULT '-',
    foff     bigint      NOT NULL DEFAULT 0,
    commid   bigint      NOT NULL DEFAULT -1,
    lddate   timestamp   NOT NULL DEFAULT now()
);
CREATE INDEX wfdisc_sta_chan ON wfdisc (sta, chan);

CREATE TABLE wftag (
    tagname  varchar(8)  NOT NULL DEFAULT '-',
    tagid    bigint      NOT NULL DEFAULT -1,
    wfid     bigint      NOT NULL DEFAULT -1,
    lddate   timestamp   NOT NULL DEFAULT now(),
    PRIMARY KEY (tagname, tagid, wfid)
);

CREATE TABLE origin (
    lat       float8      NOT NULL DEFAULT -999,
    lon       float8      NOT NULL DEFAULT -999,
    depth     float8      NOT NULL DEFAULT -999,
    time      float8      NOT NULL DEFAULT -9999999999.999,
    orid      bigint      NOT NULL PRIMARY KEY,
    evid      bigint      NOT NULL DEFAULT -1,
    jdate     integer     NOT NULL DEFAULT -1,
    nass      integer     NOT NULL DEFAULT -1,
    ndef      integer     NOT NULL DEFAULT -1,
    ndp       integer     NOT NULL DEFAULT -1,
    grn       integer     NOT NULL DEFAULT -1,
    srn       integer     NOT NULL DEFAULT -1,
    etype     varchar(7)  NOT NULL DEFAULT '-',
    depdp     float8      NOT NULL DEFAULT -999,
    dtype     varchar(1)  NOT NULL DEFAULT '-',
    mb        float8      NOT NULL DEFAULT -999,
    mbid      bigint      NOT NULL DEFAULT -1,
    ms        float8      NOT NULL DEFAULT -999,
    msid      bigint      NOT NULL DEFAULT -1,
    ml        float8      NOT NULL DEFAULT -999,
    mlid      bigint      NOT NULL DEFAULT -1,
    algorithm varchar(15) NOT NULL DEFAULT '-',
    auth      varchar(15) NOT NULL DEFAULT '-',
    commid    bigint      NOT NULL DEFAULT -1,
    lddate    timestamp   NOT NULL DEFAULT now()
);

CREATE TABLE event (
    evid     bigint      NOT NULL PRIMARY KEY,
    evname   varchar(15) NOT NULL DEFAULT '-',
    prefor   bigint      NOT NULL DEFAULT -1,
    auth     varchar(15) NOT NULL DEFAULT '-',
    commid   bigint      NOT NULL DEFAULT -1,
    lddate   timestamp   NOT NULL DEFAULT now()
);

CREATE TABLE arrival (
    sta      varchar(6)  NOT NULL DEFAULT '-',
    time     float8      NOT NULL DEFAULT -9999999999.999,
    arid     bigint      NOT NULL PRIMARY KEY,
    jdate    integer     NOT NULL DEFAULT -1,
    stassid  bigint      NOT NULL DEFAULT -1,
    chanid   bigint      NOT NULL DEFAULT -1,
    chan     varchar(8)  NOT NULL DEFAULT '-',
    iphase   varchar(8)  NOT NULL DEFAULT '-',
    stype    varchar(1)  NOT NULL DEFAULT '-',
    deltim   float8      NOT NULL DEFAULT -1,
    azimuth  float8      NOT NULL DEFAULT -1,
    delaz    float8      NOT NULL DEFAULT -1,
    slow     float8      NOT NULL DEFAULT -1,
    delslo   float8      NOT NULL DEFAULT -1,
    ema      float8      NOT NULL DEFAULT -1,
    rect     float8      NOT NULL DEFAULT -1,
    amp      float8      NOT NULL DEFAULT -1,
    per      float8      NOT NULL DEFAULT -1,
    logat    float8      NOT NULL DEFAULT -999,
    clip     varchar(1)  NOT NULL DEFAULT '-',
    fm       varchar(2)  NOT NULL DEFAULT '-',
    snr      float8      NOT NULL DEFAULT -1,
    qual     varchar(1)  NOT NULL DEFAULT '-',
    auth     varchar(15) NOT NULL DEFAULT '-',
    commid   bigint      NOT NULL DEFAULT -1,
    lddate   timestamp   NOT NULL DEFAULT now()
);

CREATE TABLE assoc (
    arid     bigint      NOT NULL,
    orid     bigint      NOT NULL,
    sta      varchar(6)  NOT NULL DEFAULT '-',
    phase    varchar(8)  NOT NULL DEFAULT '-',
    belief   float8      NOT NULL DEFAULT 9.99,
    delta    float8      NOT NULL DEFAULT -1,
    seaz     float8      NOT NULL DEFAULT -999,
    esaz     float8      NOT NULL DEFAULT -999,
    timeres  float8      NOT NULL DEFAULT -999,
    timedef  varchar(1)  NOT NULL DEFAULT '-',
    azres    float8      NOT NULL DEFAULT -999,
    azdef    varchar(1)  NOT NULL DEFAULT '-',
    slores   float8      NOT NULL DEFAULT -999,
    slodef   varchar(1)  NOT NULL DEFAULT '-',
    emares   float8      NOT NULL DEFAULT -999,
    wgt      float8      NOT NULL DEFAULT -1,
    vmodel   varchar(15) NOT NULL DEFAULT '-',
    commid   bigint      NOT NULL DEFAULT -1,
    lddate   timestamp   NOT NULL DEFAULT now(),
    PRIMARY KEY (arid, orid)
);

CREATE TABLE site (
    sta      varchar(6)  NOT NULL,
    ondate   integer     NOT NULL,
    offdate  integer     NOT NULL DEFAULT -1,
    lat      float8      NOT NULL DEFAULT -999,
    lon      float8      NOT NULL DEFAULT -999,
    elev     float8      NOT NULL DEFAULT -999,
    staname  varchar(50) NOT NULL DEFAULT '-',
    statype  varchar(4)  NOT NULL DEFAULT '-',
    refsta   varchar(6)  NOT NULL DEFAULT '-',
    dnorth   float8      NOT NULL DEFAULT 0,
    deast    float8      NOT NULL DEFAULT 0,
    lddate   timestamp   NOT NULL DEFAULT now(),
    PRIMARY KEY (sta, ondate)
);

CREATE TABLE sitechan (
    sta      varchar(6)  NOT NULL,
    chan     varchar(8)  NOT NULL,
    ondate   integer     NOT NULL,
    chanid   bigint      NOT NULL DEFAULT -1,
    offdate  integer     NOT NULL DEFAULT -1,
    ctype    varchar(4)  NOT NULL DEFAULT '-',
    edepth   float8      NOT NULL DEFAULT -999,
    hang     float8      NOT NULL DEFAULT -999,
    vang     float8      NOT NULL DEFAULT -999,
    descrip  varchar(50) NOT NULL DEFAULT '-',
    lddate   timestamp   NOT NULL DEFAULT now(),
    PRIMARY KEY (sta, chan, ondate)
);

CREATE TABLE instrument (
    inid     bigint      NOT NULL PRIMARY KEY,
    insname  varchar(50) NOT NULL DEFAULT '-',
    instype  varchar(6)  NOT NULL DEFAULT '-',
    band     varchar(1)  NOT NULL DEFAULT '-',
    digital  varchar(1)  NOT NULL DEFAULT '-',
    samprate float8      NOT NULL DEFAULT -1,
    ncalib   float8      NOT NULL DEFAULT -1,
    ncalper  float8      NOT NULL DEFAULT -1,
    dir      varchar(64) NOT NULL DEFAULT '-',
    dfile    varchar(32) NOT NULL DEFAULT '-',
    rsptype  varchar(6)  NOT NULL DEFAULT '-',
    lddate   timestamp   NOT NULL DEFAULT now()
);

CREATE TABLE sensor (
    sta      varchar(6)  NOT NULL,
    chan     varchar(8)  NOT NULL,
    time     float8      NOT NULL,
    endtime  float8      NOT NULL DEFAULT 9999999999.999,
    inid     bigint      NOT NULL DEFAULT -1,
    chanid   bigint      NOT NULL DEFAULT -1,
    jdate    integer     NOT NULL DEFAULT -1,
    calratio float8      NOT NULL DEFAULT 1,
    calper   float8      NOT NULL DEFAULT -1,
    tshift   float8      NOT NULL DEFAULT 0,
    instant  varchar(1)  NOT NULL DEFAULT '-',
    lddate   timestamp   NOT NULL DEFAULT now(),
    PRIMARY KEY (sta, chan, time)
);

-- Distance and direction between two points given in geographic degrees,
-- on the sphere of radius 6371 km after the geocentric latitude correction
-- that KEB's own geodesy applies.
CREATE FUNCTION geocentric_colat(lat float8) RETURNS float8
    LANGUAGE sql IMMUTABLE STRICT
    AS $$ SELECT pi() / 2 - atan(0.996647 * tan(radians(lat))) $$;

CREATE FUNCTION deg_distance(lat1 float8, lon1 float8, lat2 float8, lon2 float8) RETURNS float8
    LANGUAGE sql IMMUTABLE STRICT
    AS $$
    SELECT degrees(acos(greatest(-1.0, least(1.0,
        sin(css.geocentric_colat(lat1)) * sin(css.geocentric_colat(lat2)) * cos(radians(lon1) - radians(lon2))
        + cos(css.geocentric_colat(lat1)) * cos(css.geocentric_colat(lat2))))))
    $$;

CREATE FUNCTION km_distance(lat1 float8, lon1 float8, lat2 float8, lon2 float8) RETURNS float8
    LANGUAGE sql IMMUTABLE STRICT
    AS $$ SELECT radians(css.deg_distance(lat1, lon1, lat2, lon2)) * 6371.0 $$;

-- Azimuth at point 1 towards point 2, degrees clockwise from north; 0 for
-- the same or antipodal points.
CREATE FUNCTION azimuth(lat1 float8, lon1 float8, lat2 float8, lon2 float8) RETURNS float8
    LANGUAGE plpgsql IMMUTABLE STRICT
    AS $$
DECLARE
    c1 float8 := css.geocentric_colat(lat1);
    c2 float8 := css.geocentric_colat(lat2);
    l1 float8 := radians(lon1);
    l2 float8 := radians(lon2);
    cd float8;
    s  float8;
    z  float8;
BEGIN
    cd := greatest(-1.0, least(1.0, sin(c1) * sin(c2) * cos(l1 - l2) + cos(c1) * cos(c2)));
    s := sqrt(1.0 - cd * cd);
    IF s = 0.0 THEN
        RETURN 0.0;
    END IF;
    z := acos(greatest(-1.0, least(1.0, (sin(c1) * cos(c2) - cos(c1) * sin(c2) * cos(l2 - l1)) / s)));
    IF sin(l2 - l1) < 0.0 THEN
        z := 2 * pi() - z;
    END IF;
    RETURN degrees(z);
END
$$;

-- The search-link view: one row per waveform and the preferred origin of
-- its event, with the station valid at the waveform's day (an open station
-- included), and the distance and azimuths between them. Of a station's
-- rows valid on that day the row is the one KEB's headers take: of the
-- latest ondate, the first of those by offdate, lat and lon. READDB selects
-- through it whenever it exists; without it READDB joins the plain tables.
CREATE VIEW search_link3 AS
SELECT e.evid, o.orid, o.lat AS olat, o.lon AS olon, o.depth, o.mb, o.ms, o.ml, o.time, o.etype,
       w.sta, w.chan, s.lat AS slat, s.lon AS slon,
       css.deg_distance(s.lat, s.lon, o.lat, o.lon) AS degdist,
       css.azimuth(s.lat, s.lon, o.lat, o.lon) AS seaz,
       css.azimuth(o.lat, o.lon, s.lat, s.lon) AS esaz,
       w.wfid, w.jdate
FROM css.wfdisc w
JOIN css.wftag wt ON wt.wfid = w.wfid AND wt.tagname = 'evid'
JOIN css.event e ON e.evid = wt.tagid
JOIN css.origin o ON o.orid = e.prefor
JOIN LATERAL (SELECT v.lat, v.lon FROM css.site v
              WHERE v.sta = w.sta AND w.jdate >= v.ondate AND (w.jdate <= v.offdate OR v.offdate < 0)
              ORDER BY v.ondate DESC, v.offdate, v.lat, v.lon LIMIT 1) s ON true;
