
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

-- The elements of a date model in upper case, longest name first (A.M., B.C. and the like as AM,
-- BC); quoted text and each punctuation character are literals, kept with a leading '"'. An
-- element Oracle does not know, or an open quote, is ORA-01821.
CREATE OR REPLACE FUNCTION public.velta_modelo_data_elementos(modelo text) RETURNS text[]
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    nomes constant text := '^(A\.D\.|A\.M\.|B\.C\.|P\.M\.|Y,YYY|SYYYY|SSSSS|MONTH|HH24|HH12|IYYY|RRRR|YYYY|DAY|DDD|MON|YYY'
                           '|AD|AM|BC|CC|DD|DY|FM|FX|HH|IW|MI|MM|PM|RM|RR|SS|WW|YY|D|J|Q|W|Y)';
    r text[] := '{}';
    i integer := 1;
    fim integer;
    e text;
BEGIN
    WHILE i <= length(modelo) LOOP
        IF substr(modelo, i, 1) = '"' THEN
            fim := strpos(substr(modelo, i + 1), '"');
            IF fim = 0 THEN RAISE EXCEPTION 'ORA-01821: date format not recognized'; END IF;
            r := r || ('"' || substr(modelo, i + 1, fim - 1));
            i := i + fim + 1;
        ELSIF substr(modelo, i, 1) ~ '[[:alnum:]]' THEN
            e := upper((regexp_match(substr(modelo, i), nomes, 'i'))[1]);
            IF e IS NULL THEN RAISE EXCEPTION 'ORA-01821: date format not recognized'; END IF;
            r := r || replace(e, '.', '');
            i := i + length(e);
        ELSE
            r := r || ('"' || substr(modelo, i, 1));
            i := i + 1;
        END IF;
    END LOOP;
    RETURN r;
END $$;

-- Up to `largura` digits at the start of a TO_DATE text (exactly `largura` when `exato`).
CREATE OR REPLACE FUNCTION public.velta_to_date_numero(resto text, largura integer, exato boolean) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    lido constant text := substring(resto FROM '^[0-9]{1,' || largura || '}');
BEGIN
    IF lido IS NULL AND resto = '' THEN
        RAISE EXCEPTION 'ORA-01840: input value not long enough for date format';
    ELSIF lido IS NULL THEN
        RAISE EXCEPTION 'ORA-01858: a non-numeric character was found where a numeric was expected';
    ELSIF exato AND length(lido) < largura THEN
        RAISE EXCEPTION 'ORA-01862: the numeric value does not match the length of the format item';
    END IF;
    RETURN lido;
END $$;

-- The checks Oracle makes in TO_DATE and PostgreSQL's to_timestamp does not (it reads 00/01/2024 as
-- 1 January, 05/12 with DD/MM/YYYY as a year 1 BC, ignores FX and unknown model elements), with
-- Oracle's errors and in its order: the model's elements, then the text read against them (any run
-- of punctuation, or none, matches the model's unless FX; spaces before an element are skipped; time
-- elements at the end may be left out), then the day they name. Raises the first error found;
-- returns the year as Oracle completes it (two digits in the current century, RR and RRRR given two
-- digits in the nearest one, Y and YYY in the current decade and millennium, the sign of SYYYY and
-- BC), or null where the text gives no year or era.
CREATE OR REPLACE FUNCTION public.velta_to_date_ano(t text, modelo text, hoje date) RETURNS integer
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    el constant text[] := public.velta_modelo_data_elementos(modelo);
    anos constant text[] := ARRAY['Y', 'YY', 'YYY', 'YYYY', 'RR', 'RRRR', 'Y,YYY', 'SYYYY'];
    numericos constant text[] := anos || ARRAY['D', 'DD', 'DDD', 'MM', 'HH', 'HH12', 'HH24', 'MI', 'SS', 'SSSSS', 'J'];
    hora constant text[] := ARRAY['HH', 'HH12', 'HH24', 'MI', 'SS', 'SSSSS', 'AM', 'PM'];
    meses constant text[] := ARRAY['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
    romanos constant text[] := ARRAY['I', 'II', 'III', 'IV', 'V', 'VI', 'VII', 'VIII', 'IX', 'X', 'XI', 'XII'];
    atual constant integer := extract(year FROM hoje)::integer;
    resto text := t;  -- the text not read yet
    e text;
    lido text;
    v integer;
    erro text;
    fx boolean := false;
    fm boolean := false;
    vistos text[] := '{}';
    n_anos integer; n_meses integer; n_horas integer; n_dias_semana integer; n_meridianos integer; n_eras integer;
    ano integer;
    digitos integer;
    tipo_ano text;
    mes integer;
    dia integer;
    dia_ano integer;
    juliano boolean := false;
    bc boolean := false;
BEGIN
    -- the model
    FOREACH e IN ARRAY el LOOP
        IF e IN ('CC', 'Q', 'W', 'WW', 'IW', 'IYYY') THEN
            RAISE EXCEPTION 'ORA-01820: format code cannot appear in date input format';
        END IF;
        IF e IN ('DD', 'DDD', 'J', 'MI', 'SS', 'SSSSS') THEN
            IF e = ANY (vistos) THEN RAISE EXCEPTION 'ORA-01810: format code appears twice'; END IF;
            vistos := vistos || e;
        END IF;
    END LOOP;
    SELECT count(*) FILTER (WHERE x = ANY (anos)), count(*) FILTER (WHERE x IN ('MM', 'MON', 'MONTH', 'RM')),
           count(*) FILTER (WHERE x IN ('HH', 'HH12', 'HH24')), count(*) FILTER (WHERE x IN ('D', 'DY', 'DAY')),
           count(*) FILTER (WHERE x IN ('AM', 'PM')), count(*) FILTER (WHERE x IN ('AD', 'BC'))
      INTO n_anos, n_meses, n_horas, n_dias_semana, n_meridianos, n_eras FROM unnest(el) x;
    erro := CASE
        WHEN n_anos > 1 THEN 'ORA-01812: year may only be specified once'
        WHEN n_meses > 1 THEN 'ORA-01816: month may only be specified once'
        WHEN n_horas > 1 THEN 'ORA-01813: hour may only be specified once'
        WHEN n_dias_semana > 1 THEN 'ORA-01817: day of week may only be specified once'
        WHEN n_meridianos > 1 OR n_eras > 1 THEN 'ORA-01810: format code appears twice'
        WHEN 'HH24' = ANY (el) AND n_meridianos > 0 THEN 'ORA-01818: ''HH24'' precludes use of meridian indicator'
        WHEN 'SYYYY' = ANY (el) AND n_eras > 0 THEN 'ORA-01819: signed year precludes use of BC/AD'
        WHEN 'J' = ANY (el) AND 'DDD' = ANY (el) THEN 'ORA-01811: Julian date precludes use of day of year'
        -- the day of the year gives month and day itself
        WHEN 'DDD' = ANY (el) AND ('DD' = ANY (el) OR n_meses > 0) THEN 'ORA-01810: format code appears twice'
    END;
    IF erro IS NOT NULL THEN RAISE EXCEPTION USING MESSAGE = erro; END IF;

    -- the text, element by element
    FOR i IN 1..coalesce(array_length(el, 1), 0) LOOP
        e := el[i];
        IF e IN ('FM', 'FX') THEN
            fm := fm <> (e = 'FM');
            fx := fx <> (e = 'FX');
            CONTINUE;
        END IF;
        IF NOT fx AND left(e, 1) <> '"' THEN resto := regexp_replace(resto, '^\s+', ''); END IF;
        IF resto = '' THEN
            IF EXISTS (SELECT 1 FROM unnest(el[i:]) x WHERE left(x, 1) <> '"' AND x NOT IN ('FM', 'FX') AND x <> ALL (hora)) THEN
                RAISE EXCEPTION 'ORA-01840: input value not long enough for date format';
            END IF;
            EXIT;
        END IF;
        IF e = 'MM' AND resto !~ '^[0-9]' THEN
            IF resto !~ '^[[:alpha:]]' THEN
                RAISE EXCEPTION 'ORA-01858: a non-numeric character was found where a numeric was expected';
            END IF;
            e := 'MON';  -- a month name where MM was expected, as Oracle accepts
        END IF;

        IF left(e, 1) = '"' THEN
            lido := substr(e, 2);
            IF lido !~ '[[:alnum:]]' AND NOT fx THEN
                resto := regexp_replace(resto, '^[^[:alnum:]]+', '');
            ELSIF upper(left(resto, length(lido))) = upper(lido) THEN
                resto := substr(resto, length(lido) + 1);
            ELSE
                RAISE EXCEPTION 'ORA-01861: literal does not match format string';
            END IF;

        ELSIF e = ANY (numericos) THEN
            IF e = 'SYYYY' AND resto ~ '^[-+]' THEN
                bc := left(resto, 1) = '-';
                resto := substr(resto, 2);
            END IF;
            -- YY and RR also take a four-digit year unless another number follows without a separator
            lido := public.velta_to_date_numero(resto, CASE
                WHEN e IN ('D', 'Y') THEN 1
                WHEN e IN ('YY', 'RR') AND NOT (fx AND NOT fm) AND NOT coalesce(el[i + 1] = ANY (numericos), false) THEN 4
                WHEN e IN ('DDD', 'YYY') THEN 3
                WHEN e IN ('YYYY', 'RRRR', 'SYYYY', 'Y,YYY') THEN 4
                WHEN e = 'SSSSS' THEN 5
                WHEN e = 'J' THEN 7
                ELSE 2 END, fx AND NOT fm);
            resto := substr(resto, length(lido) + 1);
            v := lido::integer;
            IF e = 'Y,YYY' AND left(resto, 1) = ',' THEN
                v := v * 1000 + public.velta_to_date_numero(substr(resto, 2), 3, true)::integer;
                resto := substr(resto, 5);
            END IF;
            erro := CASE
                WHEN e = 'DD' AND v NOT BETWEEN 1 AND 31 THEN 'ORA-01847: day of month must be between 1 and last day of month'
                WHEN e = 'DDD' AND v NOT BETWEEN 1 AND 366 THEN 'ORA-01848: day of year must be between 1 and 365 (366 for leap year)'
                WHEN e = 'MM' AND v NOT BETWEEN 1 AND 12 THEN 'ORA-01843: not a valid month'
                WHEN e IN ('HH', 'HH12') AND v NOT BETWEEN 1 AND 12 THEN 'ORA-01849: hour must be between 1 and 12'
                WHEN e = 'HH24' AND v > 23 THEN 'ORA-01850: hour must be between 0 and 23'
                WHEN e = 'MI' AND v > 59 THEN 'ORA-01851: minutes must be between 0 and 59'
                WHEN e = 'SS' AND v > 59 THEN 'ORA-01852: seconds must be between 0 and 59'
                WHEN e = 'SSSSS' AND v > 86399 THEN 'ORA-01853: seconds in day must be between 0 and 86399'
                WHEN e = 'J' AND v NOT BETWEEN 1 AND 5373484 THEN 'ORA-01854: julian date must be between 1 and 5373484'
                WHEN e = 'D' AND v NOT BETWEEN 1 AND 7 THEN 'ORA-01846: not a valid day of the week'
            END;
            IF erro IS NOT NULL THEN RAISE EXCEPTION USING MESSAGE = erro; END IF;
            CASE
                WHEN e = 'DD' THEN dia := v;
                WHEN e = 'DDD' THEN dia_ano := v;
                WHEN e = 'MM' THEN mes := v;
                WHEN e = 'J' THEN juliano := true;
                WHEN e = ANY (anos) THEN
                    ano := v;
                    digitos := length(lido);
                    tipo_ano := e;
                ELSE NULL;
            END CASE;

        ELSE  -- a name: month, Roman month, day of the week, meridian indicator or era
            lido := (regexp_match(resto, CASE
                WHEN e IN ('MON', 'MONTH') THEN '^(JANUARY|FEBRUARY|MARCH|APRIL|MAY|JUNE|JULY|AUGUST|SEPTEMBER|OCTOBER'
                                                '|NOVEMBER|DECEMBER|' || array_to_string(meses, '|') || ')'
                WHEN e = 'RM' THEN '^(' || array_to_string(romanos, '|') || ')'
                WHEN e IN ('DY', 'DAY') THEN '^(SUNDAY|MONDAY|TUESDAY|WEDNESDAY|THURSDAY|FRIDAY|SATURDAY|SUN|MON|TUE|WED|THU|FRI|SAT)'
                WHEN e IN ('AM', 'PM') THEN '^(A\.M\.|AM|P\.M\.|PM)'
                ELSE '^(A\.D\.|AD|B\.C\.|BC)' END, 'i'))[1];
            IF lido IS NULL THEN
                RAISE EXCEPTION USING MESSAGE = CASE
                    WHEN e IN ('MON', 'MONTH', 'RM') THEN 'ORA-01843: not a valid month'
                    WHEN e IN ('DY', 'DAY') THEN 'ORA-01846: not a valid day of the week'
                    WHEN e IN ('AM', 'PM') THEN 'ORA-01855: AM/A.M. or PM/P.M. required'
                    ELSE 'ORA-01856: BC/B.C. or AD/A.D. required' END;
            END IF;
            resto := substr(resto, length(lido) + 1);
            IF e IN ('MON', 'MONTH') THEN mes := array_position(meses, upper(left(lido, 3))); END IF;
            IF e = 'RM' THEN mes := array_position(romanos, upper(lido)); END IF;
            IF e IN ('AD', 'BC') THEN bc := upper(left(lido, 1)) = 'B'; END IF;
        END IF;
    END LOOP;
    IF NOT fx THEN resto := regexp_replace(resto, '^\s+', ''); END IF;
    IF resto <> '' THEN
        RAISE EXCEPTION 'ORA-01830: date format picture ends before converting entire input string';
    END IF;

    -- the day
    ano := CASE
        WHEN ano IS NULL THEN atual
        WHEN tipo_ano IN ('RR', 'RRRR') AND digitos <= 2 THEN
            atual / 100 * 100 + ano + CASE WHEN (ano < 50) = (atual % 100 < 50) THEN 0 WHEN ano < 50 THEN 100 ELSE -100 END
        WHEN tipo_ano = 'YY' AND digitos <= 2 THEN atual / 100 * 100 + ano
        WHEN tipo_ano = 'YYY' THEN atual / 1000 * 1000 + ano
        WHEN tipo_ano = 'Y' THEN atual / 10 * 10 + ano
        ELSE ano END * CASE WHEN bc THEN -1 ELSE 1 END;
    IF ano = 0 OR ano NOT BETWEEN -4713 AND 9999 THEN
        RAISE EXCEPTION 'ORA-01841: (full) year must be between -4713 and +9999, and not be 0';
    END IF;
    IF juliano THEN RETURN NULL; END IF;
    IF dia_ano > make_date(ano, 12, 31) - make_date(ano, 1, 1) + 1 THEN
        RAISE EXCEPTION 'ORA-01848: day of year must be between 1 and 365 (366 for leap year)';
    END IF;
    IF dia_ano IS NULL AND coalesce(dia, 1) > extract(day FROM make_date(ano, coalesce(mes, extract(month FROM hoje)::integer), 1)
                                                            + interval '1 month - 1 day') THEN
        RAISE EXCEPTION 'ORA-01839: date not valid for month specified';
    END IF;
    RETURN CASE WHEN tipo_ano IS NOT NULL OR bc THEN ano END;
END $$;

-- TO_DATE(text, model) as a day count, on PostgreSQL's to_timestamp: an empty text is null; the
-- year and month the model leaves out are the current ones (day 1, midnight); the year is the one
-- Oracle reads (velta_to_date_ano, which also refuses what Oracle refuses); a month may be given by
-- name where the model has MM or MON; a text of digits alone may leave out the model's separators.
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
    i integer;
BEGIN
    IF t IS NULL OR t = '' OR modelo IS NULL OR modelo = '' THEN RETURN NULL; END IF;
    ano := public.velta_to_date_ano(t, modelo, hoje::date);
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
    IF campos ~ 'DDD' AND campos !~ 'Y|RR' THEN
        -- to_timestamp reads a day of the year only with a year: the current one
        texto := texto || ' ' || extract(year FROM hoje);
        m := m || ' YYYY';
    END IF;
    r := to_timestamp(texto, m)::timestamp;
    IF campos !~ 'Y|RR|J' OR campos !~ 'MM|MON|RM|DDD|J' THEN
        r := make_timestamp(CASE WHEN campos ~ 'Y|RR|J' THEN extract(year FROM r) ELSE extract(year FROM hoje) END::integer,
                            CASE WHEN campos ~ 'MM|MON|RM|DDD|J' THEN extract(month FROM r) ELSE extract(month FROM hoje) END::integer,
                            extract(day FROM r)::integer, extract(hour FROM r)::integer, extract(minute FROM r)::integer,
                            extract(second FROM r));
    END IF;
    IF ano <> extract(year FROM r) THEN
        r := make_timestamp(ano, extract(month FROM r)::integer, extract(day FROM r)::integer,
                            extract(hour FROM r)::integer, extract(minute FROM r)::integer, extract(second FROM r));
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
