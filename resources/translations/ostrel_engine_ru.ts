<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>AddressBookFile</name>
    <message>
        <source>it is not an ordinary file</source>
        <translation>это не обычный файл</translation>
    </message>
</context>
<context>
    <name>CertificateTrust</name>
    <message>
        <source>The server&apos;s certificate was not trusted (%1). Trust it only if its SHA-256 fingerprint is the one your provider gives: %2</source>
        <translation>Сертификату сервера нет доверия (%1). Доверяйте ему, только если его отпечаток SHA-256 совпадает с тем, который сообщает ваш поставщик: %2</translation>
    </message>
    <message>
        <source>You trust this server&apos;s certificate with the SHA-256 fingerprint %1</source>
        <translation>Вы доверяете сертификату этого сервера с отпечатком SHA-256 %1</translation>
    </message>
</context>
<context>
    <name>Contacts</name>
    <message>
        <source>This file is not an address book (vCard, CSV, LDIF, Thunderbird or Evolution).</source>
        <translation>Этот файл не является адресной книгой (vCard, CSV, LDIF, Thunderbird или Evolution).</translation>
    </message>
    <message>
        <source>This file is too large to be an address book (%1 MB; at most %2 MB).</source>
        <translation>Этот файл слишком велик для адресной книги (%1 МБ; допускается не более %2 МБ).</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>неизвестная ошибка</translation>
    </message>
    <message>
        <source>The file could not be read: %1</source>
        <translation>Не удалось прочитать файл: %1</translation>
    </message>
    <message>
        <source>The address book is in use by another program; close the mail client and try again.</source>
        <translation>Адресная книга занята другой программой; закройте почтовый клиент и попробуйте снова.</translation>
    </message>
    <message>
        <source>No e-mail addresses were found in this file.</source>
        <translation>В этом файле не найдено ни одного адреса электронной почты.</translation>
    </message>
    <message>
        <source>This address book holds more than %1 addresses, more than Ostrel imports at once; nothing was imported.</source>
        <translation>В этой адресной книге больше %1 адресов — больше, чем Ostrel импортирует за один раз; ничего не импортировано.</translation>
    </message>
</context>
<context>
    <name>EncryptionRule</name>
    <message>
        <source>Failed: the server no longer offers encryption</source>
        <translation>Ошибка: сервер больше не предлагает шифрование</translation>
    </message>
    <message>
        <source>Failed: the server does not encrypt; allow it in the account&apos;s settings</source>
        <translation>Ошибка: сервер не шифрует соединение; разрешите это в настройках учётной записи</translation>
    </message>
    <message>
        <source>Failed: OAuth2 sign-in needs an encrypted connection</source>
        <translation>Ошибка: для входа через OAuth2 нужно зашифрованное соединение</translation>
    </message>
    <message>
        <source>This server does not encrypt. Send the password unencrypted?</source>
        <translation>Этот сервер не поддерживает шифрование. Отправить пароль без шифрования?</translation>
    </message>
</context>
<context>
    <name>Evidence</name>
    <message>
        <source>Looks wanted: a reply to a message you have (&lt;%1&gt;).</source>
        <translation>Похоже на нужное письмо: это ответ на имеющееся у вас письмо (&lt;%1&gt;).</translation>
    </message>
    <message>
        <source>Looks wanted: the sender&apos;s organisation is on your white list (%1).</source>
        <translation>Похоже на нужное письмо: организация отправителя есть в вашем белом списке (%1).</translation>
    </message>
    <message>
        <source>Looks wanted: it came through a mailing list you read (%1).</source>
        <translation>Похоже на нужное письмо: оно пришло через рассылку, которую вы читаете (%1).</translation>
    </message>
    <message>
        <source>Looks wanted: similar to %1 message you kept.</source>
        <translation>Похоже на нужное письмо: оно сходно с письмами, которые вы оставили (%1).</translation>
    </message>
    <message>
        <source>Looks wanted: similar to %1 messages you kept.</source>
        <translation>Похоже на нужное письмо: оно сходно с письмами, которые вы оставили (%1).</translation>
    </message>
    <message>
        <source>%1 Without that, it would have gone to spam: %2.</source>
        <translation>%1 Иначе оно попало бы в спам: %2.</translation>
    </message>
</context>
<context>
    <name>Filters_Checks</name>
    <message>
        <source>zero</source>
        <translation>ноль</translation>
    </message>
    <message>
        <source>one</source>
        <translation>один</translation>
    </message>
    <message>
        <source>two</source>
        <translation>два</translation>
    </message>
    <message>
        <source>three</source>
        <translation>три</translation>
    </message>
    <message>
        <source>four</source>
        <translation>четыре</translation>
    </message>
    <message>
        <source>five</source>
        <translation>пять</translation>
    </message>
    <message>
        <source>six</source>
        <translation>шесть</translation>
    </message>
    <message>
        <source>the subject is longer than 80 characters (%1)</source>
        <translation>тема длиннее 80 символов (%1)</translation>
    </message>
    <message>
        <source>the subject is a single character (&quot;%1&quot;)</source>
        <translation>тема состоит из одного символа («%1»)</translation>
    </message>
    <message>
        <source>the subject is empty</source>
        <translation>тема пуста</translation>
    </message>
    <message>
        <source>the subject is nothing but a reply or forward prefix</source>
        <translation>тема состоит только из префикса ответа или пересылки</translation>
    </message>
    <message>
        <source>the subject has two spaces in a row</source>
        <translation>в теме два пробела подряд</translation>
    </message>
    <message>
        <source>the subject word &quot;%1&quot; mixes Latin and Cyrillic letters</source>
        <translation>в слове темы «%1» смешаны латинские и кириллические буквы</translation>
    </message>
    <message>
        <source>five equal characters in a row (&quot;%1&quot;)</source>
        <translation>пять одинаковых символов подряд («%1»)</translation>
    </message>
    <message>
        <source>%1 characters stand alone between spaces, dots, dashes or underscores (%2)</source>
        <translation>символов, стоящих отдельно между пробелами, точками, дефисами или подчёркиваниями: %1 (%2)</translation>
    </message>
    <message>
        <source>the subject word &quot;%1&quot; has no vowels</source>
        <translation>в слове темы «%1» нет гласных</translation>
    </message>
    <message>
        <source>five consonants in a row (&quot;%1&quot;)</source>
        <translation>пять согласных подряд («%1»)</translation>
    </message>
    <message>
        <source>the subject ends in four consonants (&quot;%1&quot;)</source>
        <translation>тема заканчивается четырьмя согласными («%1»)</translation>
    </message>
    <message>
        <source>three vowels in a row (&quot;%1&quot;)</source>
        <translation>три гласных подряд («%1»)</translation>
    </message>
    <message>
        <source>a digit next to a letter (&quot;%1&quot;)</source>
        <translation>цифра рядом с буквой («%1»)</translation>
    </message>
    <message>
        <source>the subject is nothing but digits (&quot;%1&quot;)</source>
        <translation>тема состоит только из цифр («%1»)</translation>
    </message>
    <message>
        <source>the subject contains the sign &quot;%1&quot;</source>
        <translation>в теме есть знак «%1»</translation>
    </message>
    <message>
        <source>the subject contains &quot;__&quot;</source>
        <translation>в теме есть «__»</translation>
    </message>
    <message>
        <source>an &quot;@&quot; without a dot after it (&quot;%1&quot;)</source>
        <translation>«@» без точки после него («%1»)</translation>
    </message>
    <message>
        <source>a time of day in a long subject (&quot;%1&quot;)</source>
        <translation>время суток в длинной теме («%1»)</translation>
    </message>
    <message>
        <source>a reply or forward prefix is left at the start of the subject (&quot;%1&quot;)</source>
        <translation>в начале темы остался префикс ответа или пересылки («%1»)</translation>
    </message>
    <message>
        <source>the first recipient has neither a name nor an address</source>
        <translation>у первого получателя нет ни имени, ни адреса</translation>
    </message>
    <message>
        <source>the first recipient&apos;s name and mailbox name have no letters or digits</source>
        <translation>в имени первого получателя и в имени его почтового ящика нет ни букв, ни цифр</translation>
    </message>
    <message>
        <source>the first recipient&apos;s name &quot;%1&quot; only repeats its mailbox name (&quot;%2&quot;)</source>
        <translation>имя первого получателя «%1» лишь повторяет имя его почтового ящика («%2»)</translation>
    </message>
    <message>
        <source>sent to more than two recipients (%1)</source>
        <translation>письмо отправлено более чем двум получателям (%1)</translation>
    </message>
    <message>
        <source>the only recipient is the sender (%1)</source>
        <translation>единственный получатель — сам отправитель (%1)</translation>
    </message>
    <message>
        <source>the message has no sender address</source>
        <translation>у письма нет адреса отправителя</translation>
    </message>
    <message>
        <source>the sender&apos;s address &quot;%1&quot; has no mailbox name before an &quot;@&quot;</source>
        <translation>в адресе отправителя «%1» нет имени почтового ящика перед «@»</translation>
    </message>
    <message>
        <source>the sender&apos;s mailbox name &quot;%1&quot; is shorter than three characters</source>
        <translation>имя почтового ящика отправителя «%1» короче трёх символов</translation>
    </message>
    <message>
        <source>the sender&apos;s mailbox name has %1 consonants in a row (&quot;%2&quot;)</source>
        <translation>в имени почтового ящика отправителя %1 согласных подряд («%2»)</translation>
    </message>
    <message>
        <source>the sender&apos;s mailbox name ends in three consonants (&quot;%1&quot;)</source>
        <translation>имя почтового ящика отправителя заканчивается тремя согласными («%1»)</translation>
    </message>
    <message>
        <source>the sender&apos;s mailbox name has three vowels in a row (&quot;%1&quot;)</source>
        <translation>в имени почтового ящика отправителя три гласных подряд («%1»)</translation>
    </message>
    <message>
        <source>the sender&apos;s mailbox name has a digit followed by another character (&quot;%1&quot;)</source>
        <translation>в имени почтового ящика отправителя за цифрой следует другой символ («%1»)</translation>
    </message>
</context>
<context>
    <name>Filters_Dictionaries</name>
    <message>
        <source>the spam word &quot;%1&quot; stands alone in the subject</source>
        <translation>слово из словаря спама «%1» стоит в теме отдельно</translation>
    </message>
    <message>
        <source>the subject contains the recipient&apos;s mailbox name &quot;%1&quot;</source>
        <translation>тема содержит имя почтового ящика получателя «%1»</translation>
    </message>
    <message>
        <source>the subject contains the spam word &quot;%1&quot;</source>
        <translation>тема содержит слово из словаря спама «%1»</translation>
    </message>
</context>
<context>
    <name>ImportContacts</name>
    <message>
        <source>%1 already listed</source>
        <translation>уже в списке: %1</translation>
    </message>
    <message>
        <source>%1 not an address</source>
        <translation>не адреса: %1</translation>
    </message>
    <message>
        <source>%1 not addresses</source>
        <translation>не адреса: %1</translation>
    </message>
    <message>
        <source>Added %1 address to the white list.</source>
        <translation>Добавлено в белый список адресов: %1.</translation>
    </message>
    <message>
        <source>Added %1 addresses to the white list.</source>
        <translation>Добавлено в белый список адресов: %1.</translation>
    </message>
    <message>
        <source>Added %1 address to the white list; %2.</source>
        <translation>Добавлено в белый список адресов: %1; %2.</translation>
    </message>
    <message>
        <source>Added %1 addresses to the white list; %2.</source>
        <translation>Добавлено в белый список адресов: %1; %2.</translation>
    </message>
    <message>
        <source>No new addresses.</source>
        <translation>Новых адресов нет.</translation>
    </message>
    <message>
        <source>No new addresses: %1.</source>
        <translation>Новых адресов нет: %1.</translation>
    </message>
</context>
<context>
    <name>MailClients</name>
    <message>
        <source>Inbox</source>
        <translation>Входящие</translation>
    </message>
</context>
<context>
    <name>MailFiles</name>
    <message>
        <source>It is a symbolic link, which is not followed</source>
        <translation>Это символическая ссылка, а по ссылкам Ostrel не переходит</translation>
    </message>
</context>
<context>
    <name>MailImport</name>
    <message>
        <source>Read %1 wanted, %2 sent and %3 spam messages.</source>
        <translation>Прочитано писем: нужных — %1, отправленных — %2, спама — %3.</translation>
    </message>
    <message>
        <source>Replies to %1 sent message and the mail of %2 list you read now look wanted.</source>
        <translation>Теперь нужными считаются ответы на отправленные письма (%1) и письма из рассылок, которые вы читаете (%2).</translation>
    </message>
    <message>
        <source>Replies to %1 sent message and the mail of %2 lists you read now look wanted.</source>
        <translation>Теперь нужными считаются ответы на отправленные письма (%1) и письма из рассылок, которые вы читаете (%2).</translation>
    </message>
    <message>
        <source>Replies to %1 sent messages and the mail of %2 list you read now look wanted.</source>
        <translation>Теперь нужными считаются ответы на отправленные письма (%1) и письма из рассылок, которые вы читаете (%2).</translation>
    </message>
    <message>
        <source>Replies to %1 sent messages and the mail of %2 lists you read now look wanted.</source>
        <translation>Теперь нужными считаются ответы на отправленные письма (%1) и письма из рассылок, которые вы читаете (%2).</translation>
    </message>
    <message>
        <source>Replies to %1 sent message now look wanted.</source>
        <translation>Теперь нужными считаются ответы на отправленные письма (%1).</translation>
    </message>
    <message>
        <source>Replies to %1 sent messages now look wanted.</source>
        <translation>Теперь нужными считаются ответы на отправленные письма (%1).</translation>
    </message>
    <message>
        <source>The mail of %1 list you read now look wanted.</source>
        <translation>Теперь нужными считаются письма из рассылок, которые вы читаете (%1).</translation>
    </message>
    <message>
        <source>The mail of %1 lists you read now look wanted.</source>
        <translation>Теперь нужными считаются письма из рассылок, которые вы читаете (%1).</translation>
    </message>
    <message>
        <source>%1 message files could not be read.</source>
        <translation>Не удалось прочитать файлов писем: %1.</translation>
    </message>
</context>
<context>
    <name>NewMailText</name>
    <message>
        <source>%1 spam</source>
        <translation>спам: %1</translation>
    </message>
    <message>
        <source>%1 unsorted</source>
        <translation>несортированные: %1</translation>
    </message>
    <message>
        <source>%1 from friends</source>
        <translation>от друзей: %1</translation>
    </message>
    <message>
        <source>%1 new message: %2</source>
        <translation>Новых писем: %1 (%2)</translation>
    </message>
    <message>
        <source>%1 new messages: %2</source>
        <translation>Новых писем: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>OAuthProviders</name>
    <message>
        <source>Signing in with %1 is not available in this copy of Ostrel: it has no client ID registered with %1. Your distribution can build Ostrel with one, or you can enter one under [OAuth2] %2 in Ostrel.ini.</source>
        <translation>Вход через %1 недоступен в этой копии Ostrel: в ней нет ID клиента, зарегистрированного у %1. Ваш дистрибутив может собрать Ostrel с таким ID, или вы можете указать его сами: ключ %2 в разделе [OAuth2] файла Ostrel.ini.</translation>
    </message>
</context>
<context>
    <name>Pop3Socket</name>
    <message>
        <source>self-signed</source>
        <translation>самоподписанный</translation>
    </message>
    <message>
        <source>expired</source>
        <translation>истёк срок действия</translation>
    </message>
    <message>
        <source>not yet valid</source>
        <translation>ещё не действует</translation>
    </message>
    <message>
        <source>issued for another host</source>
        <translation>выдан для другого узла</translation>
    </message>
    <message>
        <source>revoked</source>
        <translation>отозван</translation>
    </message>
    <message>
        <source>issuer not trusted</source>
        <translation>издателю нет доверия</translation>
    </message>
    <message>
        <source>not valid</source>
        <translation>недействителен</translation>
    </message>
</context>
<context>
    <name>Reasons</name>
    <message>
        <source>White list: the address rule &quot;%1&quot; matches the sender %2.</source>
        <translation>Белый список: правило адреса «%1» совпадает с отправителем %2.</translation>
    </message>
    <message>
        <source>White list: the address rule &quot;%1&quot; matches the Reply-To address %2.</source>
        <translation>Белый список: правило адреса «%1» совпадает с адресом для ответа %2.</translation>
    </message>
    <message>
        <source>Black list: the address rule &quot;%1&quot; matches the sender %2.</source>
        <translation>Чёрный список: правило адреса «%1» совпадает с отправителем %2.</translation>
    </message>
    <message>
        <source>Black list: the address rule &quot;%1&quot; matches the Reply-To address %2.</source>
        <translation>Чёрный список: правило адреса «%1» совпадает с адресом для ответа %2.</translation>
    </message>
    <message>
        <source>Fiery list: the address rule &quot;%1&quot; matches the sender %2.</source>
        <translation>«Огненный» список: правило адреса «%1» совпадает с отправителем %2.</translation>
    </message>
    <message>
        <source>Fiery list: the address rule &quot;%1&quot; matches the Reply-To address %2.</source>
        <translation>«Огненный» список: правило адреса «%1» совпадает с адресом для ответа %2.</translation>
    </message>
    <message>
        <source>White list: the subject word &quot;%1&quot; is in the subject.</source>
        <translation>Белый список: в теме есть слово «%1».</translation>
    </message>
    <message>
        <source>Black list: the subject word &quot;%1&quot; is in the subject.</source>
        <translation>Чёрный список: в теме есть слово «%1».</translation>
    </message>
    <message>
        <source>Fiery list: the subject word &quot;%1&quot; is in the subject.</source>
        <translation>«Огненный» список: в теме есть слово «%1».</translation>
    </message>
    <message>
        <source>Word table: the one subject word it knows leans to spam.</source>
        <translation>Таблица слов: единственное известное ей слово темы указывает на спам.</translation>
    </message>
    <message>
        <source>Word table: %1 of the %2 subject words it knows lean to spam (%3 to good mail).</source>
        <translation>Таблица слов: на спам указывают %1 из %2 известных ей слов темы (на обычную почту — %3).</translation>
    </message>
    <message>
        <source>No rule matched, and the word table did not find it spam.</source>
        <translation>Ни одно правило не подошло, и таблица слов не сочла письмо спамом.</translation>
    </message>
    <message>
        <source>A built-in test found it spam.</source>
        <translation>Встроенная проверка сочла письмо спамом.</translation>
    </message>
    <message>
        <source>Built-in test: %1.</source>
        <translation>Встроенная проверка: %1.</translation>
    </message>
    <message>
        <source>%1; moved from unsorted to spam.</source>
        <translation>%1; перемещено из несортированных в спам.</translation>
    </message>
    <message>
        <source>%1; moved from unsorted to friends.</source>
        <translation>%1; перемещено из несортированных к друзьям.</translation>
    </message>
    <message>
        <source>%1; moved from spam to unsorted.</source>
        <translation>%1; перемещено из спама в несортированные.</translation>
    </message>
    <message>
        <source>%1; moved from spam to friends.</source>
        <translation>%1; перемещено из спама к друзьям.</translation>
    </message>
    <message>
        <source>%1; moved from friends to unsorted.</source>
        <translation>%1; перемещено от друзей в несортированные.</translation>
    </message>
    <message>
        <source>%1; moved from friends to spam.</source>
        <translation>%1; перемещено от друзей в спам.</translation>
    </message>
    <message>
        <source>You moved a message from the same sender to unsorted, and this one went with it.</source>
        <translation>Вы переместили в несортированные письмо того же отправителя, и это письмо последовало за ним.</translation>
    </message>
    <message>
        <source>You moved it to unsorted.</source>
        <translation>Вы переместили его в несортированные.</translation>
    </message>
    <message>
        <source>You moved a message from the same sender to spam, and this one went with it.</source>
        <translation>Вы переместили в спам письмо того же отправителя, и это письмо последовало за ним.</translation>
    </message>
    <message>
        <source>You moved it to spam.</source>
        <translation>Вы переместили его в спам.</translation>
    </message>
    <message>
        <source>You moved a message from the same sender to friends, and this one went with it.</source>
        <translation>Вы переместили к друзьям письмо того же отправителя, и это письмо последовало за ним.</translation>
    </message>
    <message>
        <source>You moved it to friends.</source>
        <translation>Вы переместили его к друзьям.</translation>
    </message>
    <message>
        <source>No reason was recorded for this message: it was sorted before Ostrel kept reasons.</source>
        <translation>Причина для этого письма не записана: оно было отсортировано до того, как Ostrel начал сохранять причины.</translation>
    </message>
</context>
<context>
    <name>RecycleBin</name>
    <message>
        <source>marked in the spam list</source>
        <translation>отмечено в списке спама</translation>
    </message>
    <message>
        <source>marked in the unsorted list</source>
        <translation>отмечено в списке несортированных</translation>
    </message>
    <message>
        <source>marked in the friends list</source>
        <translation>отмечено в списке друзей</translation>
    </message>
    <message>
        <source>fiery rule</source>
        <translation>«огненное» правило</translation>
    </message>
</context>
<context>
    <name>Rescore</name>
    <message>
        <source>%1 more message moved out of spam</source>
        <translation>Ещё писем перемещено из спама: %1</translation>
    </message>
    <message>
        <source>%1 more messages moved out of spam</source>
        <translation>Ещё писем перемещено из спама: %1</translation>
    </message>
    <message>
        <source>%1 more message from this conversation moved out of spam</source>
        <translation>Ещё писем из этой переписки перемещено из спама: %1</translation>
    </message>
    <message>
        <source>%1 more messages from this conversation moved out of spam</source>
        <translation>Ещё писем из этой переписки перемещено из спама: %1</translation>
    </message>
</context>
<context>
    <name>RunSummary</name>
    <message>
        <source>%1; nothing new</source>
        <translation>%1; нового нет</translation>
    </message>
    <message>
        <source>%1; %2 new: %3</source>
        <translation>%1; новых: %2 (%3)</translation>
    </message>
    <message>
        <source>%1; %2 kept out of spam</source>
        <translation>%1; уберечено от спама: %2</translation>
    </message>
    <message>
        <source>%1; %2 wait for review</source>
        <translation>%1; ждут проверки: %2</translation>
    </message>
    <message>
        <source>%1 kept out of spam</source>
        <translation>уберечено от спама: %1</translation>
    </message>
    <message>
        <source>%1 in spam wait for your review</source>
        <translation>в спаме ждут вашей проверки: %1</translation>
    </message>
    <message>
        <source>%1 kept out of spam, %2 in spam wait for your review</source>
        <translation>уберечено от спама: %1, в спаме ждут вашей проверки: %2</translation>
    </message>
    <message>
        <source>Last check %1: %2</source>
        <translation>Последняя проверка в %1. %2</translation>
    </message>
    <message>
        <source>nothing new</source>
        <translation>Нового нет</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Ошибка: %1</translation>
    </message>
</context>
<context>
    <name>SignInAfterRun</name>
    <message>
        <source>Sign in again to keep checking %1: the provider no longer accepts the saved sign-in. Open Options, select the account, press Modify... and then Sign in....</source>
        <translation>Войдите заново, чтобы и дальше проверять %1: поставщик больше не принимает сохранённые данные входа. Откройте «Параметры», выберите учётную запись, нажмите «Изменить...», а затем «Войти...».</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 и %2</translation>
    </message>
</context>
<context>
    <name>SqliteBooks</name>
    <message>
        <source>it is not an ordinary file</source>
        <translation>это не обычный файл</translation>
    </message>
    <message>
        <source>it does not exist</source>
        <translation>его не существует</translation>
    </message>
    <message>
        <source>Qt&apos;s SQLite driver is not installed</source>
        <translation>не установлен драйвер баз данных, нужный для его чтения</translation>
    </message>
    <message>
        <source>Qt&apos;s SQLite driver gives no way to read it safely</source>
        <translation>драйвер баз данных не позволяет прочитать его безопасно</translation>
    </message>
    <message>
        <source>Personal Address Book</source>
        <translation>Личная адресная книга</translation>
    </message>
    <message>
        <source>Collected Addresses (people you wrote to)</source>
        <translation>Собранные адреса (те, кому вы писали)</translation>
    </message>
    <message>
        <source>Address Book %1</source>
        <translation>Адресная книга %1</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>Личная</translation>
    </message>
</context>
<context>
    <name>ThreadMail</name>
    <message>
        <source>Failed: the server stopped answering</source>
        <translation>Ошибка: сервер перестал отвечать</translation>
    </message>
    <message>
        <source>Failed: connection lost</source>
        <translation>Ошибка: соединение потеряно</translation>
    </message>
    <message>
        <source>Failed: secure connection broken</source>
        <translation>Ошибка: защищённое соединение нарушено</translation>
    </message>
    <message>
        <source>Failed: the server would not encrypt the connection</source>
        <translation>Ошибка: сервер не стал шифровать соединение</translation>
    </message>
    <message>
        <source>Failed: the server refused a command</source>
        <translation>Ошибка: сервер отклонил команду</translation>
    </message>
    <message>
        <source>Failed: unexpected reply from the server</source>
        <translation>Ошибка: неожиданный ответ сервера</translation>
    </message>
    <message>
        <source>Failed: certificate not trusted (%1)</source>
        <translation>Ошибка: сертификату нет доверия (%1)</translation>
    </message>
    <message>
        <source>Failed: deletions not confirmed</source>
        <translation>Ошибка: удаление не подтверждено</translation>
    </message>
    <message>
        <source>%1; deletions not confirmed</source>
        <translation>%1; удаление не подтверждено</translation>
    </message>
    <message>
        <source>%1; %2 deletion put off (no copy could be kept)</source>
        <translation>%1; отложено удалений: %2 (не удалось сохранить копию)</translation>
    </message>
    <message>
        <source>%1; %2 deletions put off (no copy could be kept)</source>
        <translation>%1; отложено удалений: %2 (не удалось сохранить копию)</translation>
    </message>
    <message>
        <source>Failed: the sign-in server refused (%1)</source>
        <translation>Ошибка: сервер входа отказал (%1)</translation>
    </message>
</context>
<context>
    <name>ThreadSync</name>
    <message>
        <source>Connecting</source>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Checking messages</source>
        <translation>Проверка писем</translation>
    </message>
    <message>
        <source>Disconnecting</source>
        <translation>Отключение</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>Отменено</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Failed: the server could not be reached</source>
        <translation>Ошибка: сервер недоступен</translation>
    </message>
    <message>
        <source>Failed: user name or password refused</source>
        <translation>Ошибка: имя пользователя или пароль отклонены</translation>
    </message>
    <message>
        <source>Failed: certificate not trusted</source>
        <translation>Ошибка: сертификату нет доверия</translation>
    </message>
    <message>
        <source>Failed: password needed</source>
        <translation>Ошибка: нужен пароль</translation>
    </message>
    <message>
        <source>Failed: the saved password or sign-in does not fit the account; enter the password or sign in again</source>
        <translation>Ошибка: сохранённый пароль или данные входа не подходят к учётной записи; введите пароль или войдите заново</translation>
    </message>
    <message>
        <source>Failed: no junk folder to move deleted mail to; choose one in the account&apos;s settings</source>
        <translation>Ошибка: нет папки спама, куда перемещать удалённые письма; выберите её в настройках учётной записи</translation>
    </message>
    <message>
        <source>Failed: sign-in expired, please sign in again</source>
        <translation>Ошибка: срок действия входа истёк, войдите заново</translation>
    </message>
    <message>
        <source>Failed: the server refused the sign-in</source>
        <translation>Ошибка: сервер отклонил вход</translation>
    </message>
    <message>
        <source>Failed: the server does not offer OAuth2 sign-in</source>
        <translation>Ошибка: сервер не предлагает вход через OAuth2</translation>
    </message>
    <message>
        <source>Failed: unexpected answer from the sign-in server</source>
        <translation>Ошибка: неожиданный ответ сервера входа</translation>
    </message>
    <message>
        <source>Failed: the sign-in server refused</source>
        <translation>Ошибка: сервер входа отказал</translation>
    </message>
    <message>
        <source>Failed: the sign-in server&apos;s address is not https</source>
        <translation>Ошибка: адрес сервера входа не начинается с «https://»</translation>
    </message>
    <message>
        <source>Synchronization [%1/%2]</source>
        <translation>Синхронизация [%1/%2]</translation>
    </message>
</context>
<context>
    <name>ostrel::TDesktopNotifier</name>
    <message>
        <source>Show Ostrel</source>
        <translation>Показать Ostrel</translation>
    </message>
</context>
<context>
    <name>ostrel::TLoopbackListener</name>
    <message>
        <source>This address answers only Ostrel&apos;s own sign-in.</source>
        <translation>Этот адрес отвечает только на вход самого Ostrel.</translation>
    </message>
    <message>
        <source>Ostrel has your answer. You can close this page and go back to Ostrel.</source>
        <translation>Ostrel получил ваш ответ. Можно закрыть эту страницу и вернуться в Ostrel.</translation>
    </message>
</context>
<context>
    <name>ostrel::TOAuthSignIn</name>
    <message>
        <source>No answer came back from the browser in time. Please sign in again.</source>
        <translation>Браузер не вернул ответ вовремя. Войдите ещё раз.</translation>
    </message>
    <message>
        <source>Ostrel signs in only over a secure connection: the provider&apos;s sign-in and token addresses must begin with https://.</source>
        <translation>Ostrel выполняет вход только через защищённое соединение: адреса входа и токена поставщика должны начинаться с https://.</translation>
    </message>
    <message>
        <source>There is no client ID for this provider, so Ostrel cannot sign in with it.</source>
        <translation>Для этого поставщика нет ID клиента, поэтому Ostrel не может выполнить через него вход.</translation>
    </message>
    <message>
        <source>Ostrel could not wait for the browser&apos;s answer: no port on 127.0.0.1 was free.</source>
        <translation>Ostrel не может дождаться ответа браузера: на 127.0.0.1 нет свободного порта.</translation>
    </message>
    <message>
        <source>Ostrel could not open your web browser. Please set a default browser and try again.</source>
        <translation>Ostrel не удалось открыть веб-браузер. Выберите браузер по умолчанию и попробуйте снова.</translation>
    </message>
    <message>
        <source>The sign-in was canceled.</source>
        <translation>Вход отменён.</translation>
    </message>
    <message>
        <source>The answer that came back to Ostrel does not belong to this sign-in, so it was ignored. Please sign in again.</source>
        <translation>Полученный Ostrel ответ не относится к этому входу, поэтому он был проигнорирован. Войдите ещё раз.</translation>
    </message>
    <message>
        <source>The sign-in was declined in the browser. Nothing was changed.</source>
        <translation>Вход отклонён в браузере. Ничего не изменено.</translation>
    </message>
    <message>
        <source>The provider did not let you sign in.</source>
        <translation>Поставщик не разрешил вход.</translation>
    </message>
    <message>
        <source>The provider did not let you sign in (%1).</source>
        <translation>Поставщик не разрешил вход (%1).</translation>
    </message>
    <message>
        <source>The provider&apos;s answer carried no authorization code. Please sign in again.</source>
        <translation>В ответе поставщика нет кода авторизации. Войдите ещё раз.</translation>
    </message>
    <message>
        <source>The provider gave no refresh token, so this sign-in could not be kept for later checks.</source>
        <translation>Поставщик не выдал токен обновления, поэтому этот вход нельзя сохранить для следующих проверок.</translation>
    </message>
    <message>
        <source>The provider refused the sign-in when Ostrel asked for its tokens (%1). Please sign in again.</source>
        <translation>Поставщик отклонил вход, когда Ostrel запросил токены (%1). Войдите ещё раз.</translation>
    </message>
    <message>
        <source>The provider&apos;s token server refused the sign-in.</source>
        <translation>Сервер токенов поставщика отклонил вход.</translation>
    </message>
    <message>
        <source>The provider&apos;s token server refused the sign-in (%1).</source>
        <translation>Сервер токенов поставщика отклонил вход (%1).</translation>
    </message>
    <message>
        <source>The provider&apos;s token server could not be reached. Please check the network and sign in again.</source>
        <translation>Сервер токенов поставщика недоступен. Проверьте подключение к сети и войдите ещё раз.</translation>
    </message>
    <message>
        <source>The provider&apos;s token server sent an answer Ostrel cannot use.</source>
        <translation>Сервер токенов поставщика прислал ответ, который Ostrel не может использовать.</translation>
    </message>
</context>
</TS>
