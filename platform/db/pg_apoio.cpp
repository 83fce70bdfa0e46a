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

-- An Oracle date model in PostgreSQL's words: FM turns the padding off and on for the elements
-- after it (PostgreSQL's FM applies to the next element only), RR and RRRR print as YY and YYYY;
-- quoted text is kept.
CREATE OR REPLACE FUNCTION public.velta_modelo_data_pg(modelo text) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    elementos constant text[] := ARRAY['SSSSS', 'MONTH', 'Y,YYY', 'SYYYY', 'YYYY', 'IYYY', 'RRRR', 'HH24', 'HH12',
        'A.M.', 'P.M.', 'A.D.', 'B.C.', 'YYY', 'IYY', 'MON', 'DAY', 'DDD', 'YY', 'IY', 'RR', 'MM', 'DY', 'DD', 'HH',
        'MI', 'SS', 'AM', 'PM', 'AD', 'BC', 'CC', 'WW', 'IW', 'RM', 'FM', 'Q', 'W', 'D', 'J', 'Y', 'I'];
    r text := '';
    fm boolean := false;
    i integer := 1;
    n integer := length(modelo);
    fim integer;
    e text;
    achado text;
BEGIN
    IF modelo !~* 'FM|RR' THEN RETURN modelo; END IF;
    WHILE i <= n LOOP
        IF substr(modelo, i, 1) = '"' THEN
            fim := strpos(substr(modelo, i + 1), '"');
            IF fim = 0 THEN RETURN r || substr(modelo, i); END IF;
            r := r || substr(modelo, i, fim + 1);
            i := i + fim + 1;
            CONTINUE;
        END IF;
        achado := NULL;
        FOREACH e IN ARRAY elementos LOOP
            IF upper(substr(modelo, i, length(e))) = e THEN achado := e; EXIT; END IF;
        END LOOP;
        IF achado IS NULL THEN
            r := r || substr(modelo, i, 1);
            i := i + 1;
            CONTINUE;
        END IF;
        IF achado = 'FM' THEN
            fm := NOT fm;
        ELSIF achado = 'RRRR' THEN
            r := r || CASE WHEN fm THEN 'FM' ELSE '' END || 'YYYY';
        ELSIF achado = 'RR' THEN
            r := r || CASE WHEN fm THEN 'FM' ELSE '' END || 'YY';
        ELSE
            r := r || CASE WHEN fm THEN 'FM' ELSE '' END || substr(modelo, i, length(achado));
        END IF;
        i := i + length(achado);
    END LOOP;
    RETURN r;
END $$;

-- Decimal and group characters of an NLS text such as NLS_NUMERIC_CHARACTERS=',.'; the
-- session's default is the decimal comma.
CREATE OR REPLACE FUNCTION public.velta_nls_numerico(nls text) RETURNS text
LANGUAGE sql IMMUTABLE AS
$$ SELECT coalesce(substring(nls FROM '(?i)NLS_NUMERIC_CHARACTERS\s*=\s*''(..)'''), ',.') $$;

-- The exponent of a number's scientific form, as Oracle writes it: E+nn, three digits from 100.
CREATE OR REPLACE FUNCTION public.velta_expoente(e integer) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS
$$ SELECT 'E' || CASE WHEN e < 0 THEN '-' ELSE '+' END || CASE WHEN abs(e) < 10 THEN '0' ELSE '' END || abs(e) $$;

-- |v| / 10^e, exact for any e (a negative power of ten in numeric would be cut to its scale).
CREATE OR REPLACE FUNCTION public.velta_mantissa(v numeric, e integer) RETURNS numeric
LANGUAGE sql IMMUTABLE STRICT AS
$$ SELECT CASE WHEN e >= 0 THEN abs(v) / power(10::numeric, e) ELSE abs(v) * power(10::numeric, -e) END $$;

-- A number to 15 significant digits, what a double holds reliably: the station binds doubles, and
-- 0.1 + 0.2 or 2.675 print as the decimal number they stand for, as on the embedded plant.
CREATE OR REPLACE FUNCTION public.velta_15_digitos(v numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE STRICT AS
$$ SELECT CASE WHEN v = 0 THEN 0 ELSE round(v, 14 - floor(log(abs(v)))::integer) END $$;

-- TO_CHAR(number) without a model: no trailing zeros, no zero before the decimal character; past
-- Oracle's 40 characters, the scientific form with the mantissa filling them.
CREATE OR REPLACE FUNCTION public.velta_to_char(v numeric) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    texto text;
    e integer;
    sinal text := CASE WHEN v < 0 THEN '-' ELSE '' END;
BEGIN
    v := public.velta_15_digitos(v);
    texto := replace(regexp_replace(trim_scale(v)::text, '^(-?)0\.', '\1.'), '.', ',');
    IF length(texto) <= 40 THEN RETURN texto; END IF;
    e := floor(log(abs(v)));
    RETURN sinal || replace(to_char(public.velta_mantissa(v, e),
                                    'FM0.' || repeat('0', 40 - length(sinal) - 2 - length(public.velta_expoente(e)))), '.', ',')
           || public.velta_expoente(e);
END $$;
CREATE OR REPLACE FUNCTION public.velta_to_char(v double precision) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT public.velta_to_char(v::numeric) $$;
CREATE OR REPLACE FUNCTION public.velta_to_char(v text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT v $$;

-- TO_CHAR(number, model) with the EEEE element (m without FM): the mantissa rounded to the model's
-- decimals, then E+nn, blank-padded to the model's width unless FM.
CREATE OR REPLACE FUNCTION public.velta_to_char_eeee(v numeric, m text, fm boolean) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    corpo text := left(m, length(m) - 4);
    casas integer := length(regexp_replace(substring(corpo FROM '[.D](.*)$'), '[^09]', '', 'g'));
    e integer := 0;
    mantissa numeric := 0;
    texto text;
BEGIN
    casas := coalesce(casas, 0);
    IF v <> 0 THEN
        e := floor(log(abs(v)));
        mantissa := round(public.velta_mantissa(v, e), casas);
        IF mantissa >= 10 THEN
            e := e + 1;
            mantissa := round(public.velta_mantissa(v, e), casas);
        END IF;
    END IF;
    texto := CASE WHEN v < 0 THEN '-' ELSE '' END
             || to_char(mantissa, 'FM0' || CASE WHEN casas > 0 THEN '.' || repeat('0', casas) ELSE '' END)
             || public.velta_expoente(e);
    RETURN CASE WHEN fm THEN texto ELSE lpad(texto, length(corpo) + 6) END;
END $$;

-- TO_CHAR(number, model) as Oracle gives it, on PostgreSQL's to_char: '#' over the whole width
-- when the value does not fit, $ next to the number, B blanking a zero integer part, the sign of a
-- negative value rounded to zero kept, EEEE and TM; D and G take the NLS characters.
CREATE OR REPLACE FUNCTION public.velta_to_char(v numeric, modelo text, nls text DEFAULT NULL) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    caracteres text := public.velta_nls_numerico(nls);
    m text := upper(modelo);
    fm boolean;
    cifrao boolean;
    branco boolean;
    p integer;
    r text;
BEGIN
    IF v IS NULL OR modelo IS NULL OR modelo = '' THEN RETURN NULL; END IF;
    IF public.velta_modelo_data(modelo) THEN
        RETURN to_char(public.velta_data_timestamp(v::double precision), public.velta_modelo_data_pg(modelo));
    END IF;
    IF m IN ('TM', 'TM9') THEN RETURN translate(public.velta_to_char(v), ',', left(caracteres, 1)); END IF;
    v := public.velta_15_digitos(v);
    fm := m LIKE 'FM%';
    IF fm THEN m := substr(m, 3); END IF;
    IF m LIKE '%EEEE' THEN
        r := public.velta_to_char_eeee(v, m, fm);
    ELSE
        cifrao := strpos(m, '$') > 0;
        branco := strpos(m, 'B') > 0;
        m := replace(replace(m, '$', ''), 'B', '');
        IF branco THEN
            -- B: a zero integer part is blank, whatever zeros the model has there
            p := coalesce(nullif(least(nullif(strpos(m, '.'), 0), nullif(strpos(m, 'D'), 0)), 0), length(m) + 1);
            m := replace(left(m, p - 1), '0', '9') || substr(m, p);
        END IF;
        r := to_char(v, CASE WHEN fm THEN 'FM' ELSE '' END || m);
        IF strpos(r, '#') > 0 THEN
            RETURN repeat('#', length(to_char(v, m)) + CASE WHEN cifrao THEN 1 ELSE 0 END);
        END IF;
        IF branco AND r !~ '[1-9]' THEN RETURN repeat(' ', length(r)); END IF;
        IF v < 0 AND r !~ '[-<]' AND m !~ '(S|MI|PR)' THEN
            p := length(r) - length(ltrim(r));
            r := CASE WHEN p > 0 THEN overlay(r PLACING '-' FROM p FOR 1) ELSE '-' || r END;
        END IF;
        IF cifrao THEN
            p := strpos(translate(r, '0123456789.,', '############'), '#');
            r := overlay(r PLACING '$' FROM p FOR 0);
        END IF;
    END IF;
    -- D and G come out as the C locale's '.' and ','; they take the NLS characters
    IF regexp_replace(modelo, '"[^"]*"', '', 'g') ~* '[DG]' THEN
        r := translate(r, '.,', caracteres);
    END IF;
    RETURN r;
END $$;
CREATE OR REPLACE FUNCTION public.velta_to_char(v double precision, modelo text, nls text DEFAULT NULL) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF v IS NULL OR modelo IS NULL OR modelo = '' THEN RETURN NULL; END IF;
    IF public.velta_modelo_data(modelo) THEN
        RETURN to_char(public.velta_data_timestamp(v), public.velta_modelo_data_pg(modelo));
    END IF;
    RETURN public.velta_to_char(v::numeric, modelo, nls);
END $$;
CREATE OR REPLACE FUNCTION public.velta_to_char(v text, modelo text, nls text DEFAULT NULL) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT public.velta_to_char(v::numeric, modelo, nls) $$;

-- TO_DATE(text, model) as a day count, on PostgreSQL's to_timestamp: an empty text is null; the
-- year and month the model leaves out are the current ones (day 1, midnight); RR and YY read two
-- digits in the century Oracle picks; a month may be given by name where the model has MM or MON;
-- a text of digits alone may leave out the model's separators.
CREATE OR REPLACE FUNCTION public.velta_to_date(t text, modelo text DEFAULT 'DD/MM/YYYY HH24:MI:SS') RETURNS oradate
LANGUAGE plpgsql STABLE AS $$
DECLARE
    hoje constant timestamp := statement_timestamp()::timestamp;
    meses constant text[] := ARRAY['JANUARY', 'FEBRUARY', 'MARCH', 'APRIL', 'MAY', 'JUNE', 'JULY', 'AUGUST',
                                   'SEPTEMBER', 'OCTOBER', 'NOVEMBER', 'DECEMBER'];
    texto text := trim(t);
    campos text;  -- the model's elements, upper case, without quoted text and day names
    m text;
    r timestamp;
    ano integer;
    aa integer;
    seculo integer := extract(year FROM hoje)::integer / 100;
    i integer;
BEGIN
    IF t IS NULL OR t = '' OR modelo IS NULL THEN RETURN NULL; END IF;
    campos := regexp_replace(upper(regexp_replace(modelo, '"[^"]*"', '', 'g')), 'DAY|DY', '', 'g');
    m := replace(replace(modelo, 'RRRR', 'YYYY'), 'RR', 'YY');
    m := regexp_replace(m, 'rrrr', 'yyyy', 'gi');
    m := regexp_replace(m, 'rr', 'yy', 'gi');
    IF campos ~ 'MM|MON' AND texto ~ '[A-Za-z]' THEN
        -- month names become their numbers, the model's month element MM
        FOR i IN 1..12 LOOP
            texto := regexp_replace(texto, '\m(' || meses[i] || '|' || left(meses[i], 3) || ')\M',
                                    lpad(i::text, 2, '0'), 'i');
        END LOOP;
        m := regexp_replace(m, 'MONTH|MON', 'MM', 'i');
    END IF;
    IF texto ~ '^[0-9]+$' AND modelo !~ '"' THEN
        m := regexp_replace(m, '[^A-Za-z0-9]', '', 'g');
    END IF;
    r := to_timestamp(texto, m)::timestamp;
    IF regexp_replace(campos, 'YYYY|RRRR|Y,YYY|YYY', '', 'g') ~ 'YY|RR' AND strpos(texto, lpad(extract(year FROM r)::integer::text, 4, '0')) = 0 THEN
        -- two digits: YY in the current century, RR in the one nearest the current year
        aa := extract(year FROM r)::integer % 100;
        ano := seculo * 100 + aa;
        IF campos ~ 'RR' THEN
            IF aa < 50 AND extract(year FROM hoje)::integer % 100 >= 50 THEN ano := ano + 100; END IF;
            IF aa >= 50 AND extract(year FROM hoje)::integer % 100 < 50 THEN ano := ano - 100; END IF;
        END IF;
        r := make_timestamp(ano, extract(month FROM r)::integer, extract(day FROM r)::integer,
                            extract(hour FROM r)::integer, extract(minute FROM r)::integer, extract(second FROM r));
    END IF;
    IF campos !~ 'Y|RR|J' OR campos !~ 'MM|MON|RM|DDD|J' THEN
        r := make_timestamp(CASE WHEN campos ~ 'Y|RR|J' THEN extract(year FROM r) ELSE extract(year FROM hoje) END::integer,
                            CASE WHEN campos ~ 'MM|MON|RM|DDD|J' THEN extract(month FROM r) ELSE extract(month FROM hoje) END::integer,
                            extract(day FROM r)::integer, extract(hour FROM r)::integer, extract(minute FROM r)::integer,
                            extract(second FROM r));
    END IF;
    RETURN public.velta_timestamp_data(r)::oradate;
END $$;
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
