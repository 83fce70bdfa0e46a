// Objects of a PostgreSQL plant that the adapted statements call: the one-row dual, the oradate
// domain (dates as day counts since 30/12/1899, the station's own date-time, so that date + n and
// date differences work as on Oracle) and the velta_* functions with Oracle's meaning of SYSDATE,
// USER, TRUNC, TO_CHAR, TO_DATE, LPAD and RPAD. Every statement is idempotent.
#include "pg_backend.h"

namespace velta::db {

QString SqlApoioPostgres()
{
    return QStringLiteral(R"SQL(
DO $$ BEGIN
    IF to_regtype('public.oradate') IS NULL THEN
        CREATE DOMAIN public.oradate AS double precision;
    END IF;
END $$;

CREATE TABLE IF NOT EXISTS public.dual (dummy varchar(1));
INSERT INTO public.dual SELECT 'X' WHERE NOT EXISTS (SELECT 1 FROM public.dual);

-- Day count <-> timestamp, to the millisecond.
CREATE OR REPLACE FUNCTION public.velta_data_timestamp(d double precision) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT AS
$$ SELECT timestamp '1899-12-30' + make_interval(secs => round(d * 86400000) / 1000.0) $$;

CREATE OR REPLACE FUNCTION public.velta_timestamp_data(t timestamp) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT AS
$$ SELECT (extract(epoch FROM (t - timestamp '1899-12-30')) / 86400)::double precision $$;

-- SYSDATE: the server's local time at the start of the statement (Oracle's SYSDATE moves on within
-- a transaction; localtimestamp would stay at the transaction's start).
CREATE OR REPLACE FUNCTION public.velta_sysdate() RETURNS oradate
LANGUAGE sql STABLE AS
$$ SELECT public.velta_timestamp_data(statement_timestamp()::timestamp)::oradate $$;

-- USER: the ERP user the session was opened for.
CREATE OR REPLACE FUNCTION public.velta_user() RETURNS text
LANGUAGE sql STABLE AS
$$ SELECT upper(coalesce(nullif(current_setting('velta.usuario', true), ''), session_user::text)) $$;

-- Key of the database session, for the rows that each session sees apart (session hand-over rows,
-- IN-clause lists): the station's connection sets velta.sessao to a key of its own that it keeps
-- across reconnections; any other connection is told apart by its server process and start.
CREATE OR REPLACE FUNCTION public.velta_sessao() RETURNS text
LANGUAGE sql STABLE AS
$$ SELECT coalesce(nullif(current_setting('velta.sessao', true), ''),
                   (SELECT 'pid:' || a.pid || '@' || extract(epoch FROM a.backend_start)
                      FROM pg_stat_activity a WHERE a.pid = pg_backend_pid())) $$;

-- TRUNC of numbers, and of dates (double precision / oradate) to the day or to a model's unit.
CREATE OR REPLACE FUNCTION public.velta_trunc(v numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT trunc(v) $$;
CREATE OR REPLACE FUNCTION public.velta_trunc(v numeric, casas integer) RETURNS numeric
LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT trunc(v, casas) $$;
CREATE OR REPLACE FUNCTION public.velta_trunc(v double precision) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT floor(v) $$;
CREATE OR REPLACE FUNCTION public.velta_trunc(v double precision, modelo text) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    m text := upper(trim(modelo));
    t timestamp := public.velta_data_timestamp(v);
BEGIN
    IF m IN ('MM', 'MON', 'MONTH') THEN RETURN public.velta_timestamp_data(date_trunc('month', t)); END IF;
    IF m IN ('YYYY', 'YEAR', 'YY') THEN RETURN public.velta_timestamp_data(date_trunc('year', t)); END IF;
    IF m IN ('HH', 'HH24') THEN RETURN public.velta_timestamp_data(date_trunc('hour', t)); END IF;
    IF m = 'MI' THEN RETURN public.velta_timestamp_data(date_trunc('minute', t)); END IF;
    IF m IN ('DD', 'DDD', 'J') THEN RETURN public.velta_timestamp_data(date_trunc('day', t)); END IF;
    RAISE EXCEPTION 'ORA-01898: too many precision specifiers';
END $$;

-- A TO_CHAR model with digit placeholders (outside quotes) is a number model; any other, a date model.
CREATE OR REPLACE FUNCTION public.velta_modelo_data(modelo text) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT AS
$$ SELECT regexp_replace(modelo, '"[^"]*"', '', 'g') !~ '[09]' $$;

-- Decimal and group characters of an NLS text such as NLS_NUMERIC_CHARACTERS=',.'; the
-- session's default is the decimal comma.
CREATE OR REPLACE FUNCTION public.velta_nls_numerico(nls text) RETURNS text
LANGUAGE sql IMMUTABLE AS
$$ SELECT coalesce(substring(nls FROM '(?i)NLS_NUMERIC_CHARACTERS\s*=\s*''(..)'''), ',.') $$;

-- TO_CHAR(number) without a model: no trailing zeros, no zero before the decimal character.
CREATE OR REPLACE FUNCTION public.velta_to_char(v numeric) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS
$$ SELECT replace(regexp_replace(trim_scale(v)::text, '^(-?)0\.', '\1.'), '.', ',') $$;
CREATE OR REPLACE FUNCTION public.velta_to_char(v double precision) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT public.velta_to_char(v::numeric) $$;
CREATE OR REPLACE FUNCTION public.velta_to_char(v text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT v $$;

CREATE OR REPLACE FUNCTION public.velta_to_char(v numeric, modelo text, nls text DEFAULT NULL) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    caracteres text;
    r text;
BEGIN
    IF v IS NULL OR modelo IS NULL OR modelo = '' THEN RETURN NULL; END IF;
    IF public.velta_modelo_data(modelo) THEN
        RETURN to_char(public.velta_data_timestamp(v::double precision), modelo);
    END IF;
    r := to_char(v, modelo);
    -- D and G come out as the C locale's '.' and ','; they take the NLS characters
    IF regexp_replace(modelo, '"[^"]*"', '', 'g') ~* '[DG]' THEN
        caracteres := public.velta_nls_numerico(nls);
        r := translate(r, '.,', caracteres);
    END IF;
    RETURN r;
END $$;
CREATE OR REPLACE FUNCTION public.velta_to_char(v double precision, modelo text, nls text DEFAULT NULL) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF v IS NULL OR modelo IS NULL OR modelo = '' THEN RETURN NULL; END IF;
    IF public.velta_modelo_data(modelo) THEN
        RETURN to_char(public.velta_data_timestamp(v), modelo);
    END IF;
    RETURN public.velta_to_char(v::numeric, modelo, nls);
END $$;
CREATE OR REPLACE FUNCTION public.velta_to_char(v text, modelo text, nls text DEFAULT NULL) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT public.velta_to_char(v::numeric, modelo, nls) $$;

-- TO_DATE(text, model) as a day count; an empty text is null, as on Oracle.
CREATE OR REPLACE FUNCTION public.velta_to_date(t text, modelo text DEFAULT 'DD/MM/YYYY HH24:MI:SS') RETURNS oradate
LANGUAGE sql STABLE AS
$$ SELECT CASE WHEN t IS NULL OR t = '' OR modelo IS NULL THEN NULL
               ELSE public.velta_timestamp_data(to_timestamp(t, modelo)::timestamp)::oradate END $$;
CREATE OR REPLACE FUNCTION public.velta_to_date(d double precision) RETURNS oradate
LANGUAGE sql IMMUTABLE AS $$ SELECT d::oradate $$;
CREATE OR REPLACE FUNCTION public.velta_to_date(d double precision, modelo text) RETURNS oradate
LANGUAGE sql IMMUTABLE AS $$ SELECT d::oradate $$;

-- LPAD / RPAD: null for a length of 0 or less or an empty fill, as on Oracle; numbers are padded
-- as their TO_CHAR text.
CREATE OR REPLACE FUNCTION public.velta_lpad(s text, n numeric, enchimento text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN s IS NULL OR n IS NULL OR n < 1 OR enchimento IS NULL OR enchimento = '' THEN NULL
               ELSE nullif(lpad(s, trunc(n)::integer, enchimento), '') END $$;
CREATE OR REPLACE FUNCTION public.velta_rpad(s text, n numeric, enchimento text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN s IS NULL OR n IS NULL OR n < 1 OR enchimento IS NULL OR enchimento = '' THEN NULL
               ELSE nullif(rpad(s, trunc(n)::integer, enchimento), '') END $$;
CREATE OR REPLACE FUNCTION public.velta_lpad(s numeric, n numeric, enchimento text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT public.velta_lpad(public.velta_to_char(s), n, enchimento) $$;
CREATE OR REPLACE FUNCTION public.velta_rpad(s numeric, n numeric, enchimento text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT public.velta_rpad(public.velta_to_char(s), n, enchimento) $$;

-- A number joined to a text with || shows its value without the column's trailing zeros (200,
-- not 200.000), as the embedded plant and Oracle show it. Every numeric type gets its own pair, so
-- that none of them is left between this one and the built-in polymorphic one.
CREATE OR REPLACE FUNCTION public.velta_concatenar(a numeric, b text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT trim_scale(a)::text || b $$;
CREATE OR REPLACE FUNCTION public.velta_concatenar(a text, b numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT a || trim_scale(b)::text $$;
DO $$
DECLARE
    tipo text;
BEGIN
    FOREACH tipo IN ARRAY ARRAY['smallint', 'integer', 'bigint', 'real', 'double precision'] LOOP
        EXECUTE format('CREATE OR REPLACE FUNCTION public.velta_concatenar(a %s, b text) RETURNS text '
                       'LANGUAGE sql IMMUTABLE AS $f$ SELECT a::text || b $f$', tipo);
        EXECUTE format('CREATE OR REPLACE FUNCTION public.velta_concatenar(a text, b %s) RETURNS text '
                       'LANGUAGE sql IMMUTABLE AS $f$ SELECT a || b::text $f$', tipo);
    END LOOP;
    FOREACH tipo IN ARRAY ARRAY['numeric', 'smallint', 'integer', 'bigint', 'real', 'double precision'] LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace
                        WHERE n.nspname = 'public' AND o.oprname = '||' AND o.oprleft = tipo::regtype) THEN
            EXECUTE format('CREATE OPERATOR public.|| (LEFTARG = %s, RIGHTARG = text, FUNCTION = public.velta_concatenar)', tipo);
            EXECUTE format('CREATE OPERATOR public.|| (LEFTARG = text, RIGHTARG = %s, FUNCTION = public.velta_concatenar)', tipo);
        END IF;
    END LOOP;
END $$;
)SQL");
}

} // namespace velta::db
